// The organisation and its people: the organisation document (marked as the seed's), the team
// tree, one account, profile, wallet and welcome credit per person, and the manager's scope.
#include <chrono>

#include "seed/demo_layers.h"
#include "seed/demo_person.h"
#include "seed/demo_roster.h"
#include "seed/seed_state.h"
#include "seed/wire_values.h"

namespace kelvari::seed {

namespace {

using namespace std::chrono;
using wire::Json;

SeedDocument organisation_document(const std::string& org_id, wire::Time created) {
  return {"orgs/" + org_id,
          {{"name", wire::string("Kelvari Démo")},
           {"settings", wire::map({{"moodDays", wire::array({wire::integer(1), wire::integer(2),
                                                             wire::integer(3), wire::integer(4),
                                                             wire::integer(5)})}})},
           {"ruvirodoSettings", wire::map({{"weeklyReward", wire::integer(80)},
                                           {"giftMin", wire::integer(1)},
                                           {"giftMax", wire::integer(100)},
                                           {"maxGiftsPerDay", wire::integer(5)}})},
           {kDemoMarker, wire::boolean(true)},
           {"createdAt", wire::timestamp(created)},
           {"updatedAt", wire::timestamp(created)}}};
}

SeedDocument team_document(const std::string& org_id, const DemoTeam& t, wire::Time created) {
  return {"orgs/" + org_id + "/services/" + t.id,
          {{"name", wire::string(t.name)},
           {"parentId", t.parent_id.empty() ? wire::null_value() : wire::string(t.parent_id)},
           {"path", wire::string(t.path)},
           {"isActive", wire::boolean(t.active)},
           {"createdAt", wire::timestamp(created)},
           {"updatedAt", wire::timestamp(created)}}};
}

// The manager's scope: their own team and everything below it.
SeedDocument manager_scope(const std::string& org_id, const std::string& uid,
                           const DemoPerson& p, wire::Time created) {
  std::vector<std::string> ids{p.primary_team};
  for (size_t i = 0; i < ids.size(); ++i)
    for (const auto& t : demo_teams())
      if (t.active && t.parent_id == ids[i]) ids.push_back(t.id);
  return {"orgs/" + org_id + "/managerScopes/" + uid,
          {{"allServiceIds", wire::strings(ids)},
           {"uid", wire::string(uid)},
           {"updatedAt", wire::timestamp(created)}}};
}

LayerContent build(const LayerInput& input) {
  const std::string& id = input.org_id;
  const wire::Time created = demo_created_at(input.today);
  LayerContent out;
  out.documents.push_back(organisation_document(id, created));
  for (const auto& team : demo_teams()) out.documents.push_back(team_document(id, team, created));

  for (const auto& person : demo_people()) {
    const std::string uid = demo_uid(person);
    add_person(out, id, person, created, kWelcomeCoins);
    if (person.role == "manager") out.documents.push_back(manager_scope(id, uid, person, created));
  }
  out.accounts.push_back({"demo-noorg", kNoOrgEmail, "Compte sans organisation", Json::object(),
                          "sans organisation", true});
  return out;
}

}  // namespace

SeedLayer organisation_layer() { return {"organisation", build}; }

}  // namespace kelvari::seed
