#include "seed/demo_person.h"

#include <vector>

namespace kelvari::seed {

namespace {

using namespace std::chrono;
using wire::Json;

constexpr int kAgeInWeeks = 14;

SeedDocument profile_document(const std::string& org_id, const std::string& uid,
                              const DemoPerson& p, wire::Time created, std::int64_t balance) {
  std::vector<std::string> teams{p.primary_team};
  teams.insert(teams.end(), p.extra_teams.begin(), p.extra_teams.end());
  return {"orgs/" + org_id + "/users/" + uid,
          {{"id", wire::string(uid)},
           {"orgId", wire::string(org_id)},
           {"displayName", wire::string(p.first_name + " " + p.last_name)},
           {"pseudo", wire::string(p.pseudo)},
           {"firstName", wire::string(p.first_name)},
           {"lastName", wire::string(p.last_name)},
           {"email", wire::string(p.email)},
           {"photoURL", wire::null_value()},
           {"photoPath", wire::null_value()},
           {"role", wire::string(p.role)},
           {"isManager", wire::boolean(p.is_manager)},
           {"primaryServiceId", wire::string(p.primary_team)},
           {"serviceIds", wire::strings(teams)},
           {"teamId", wire::string(p.primary_team)},
           {"isActive", wire::boolean(p.active)},
           {"featuresSeen", wire::map(Json::object())},
           {"ruviRodos", wire::integer(balance)},
           {"createdAt", wire::timestamp(created)},
           {"updatedAt", wire::timestamp(created)}}};
}

SeedDocument wallet_document(const std::string& org_id, const std::string& uid, wire::Time created) {
  return {"orgs/" + org_id + "/wallets/" + uid,
          {{"uid", wire::string(uid)},
           {"pendingCelebration", wire::null_value()},
           {"createdAt", wire::timestamp(created)},
           {"updatedAt", wire::timestamp(created)}}};
}

SeedDocument welcome_entry(const std::string& org_id, const std::string& uid, wire::Time created) {
  return {"orgs/" + org_id + "/users/" + uid + "/ledger/activation",
          {{"type", wire::string("earn")},
           {"source", wire::string("activation")},
           {"amount", wire::integer(kWelcomeCoins)},
           {"createdAt", wire::timestamp(created)},
           {"description", wire::string("Bienvenue sur Kelvari")}}};
}

}  // namespace

wire::Time demo_created_at(sys_days today) { return wire::Time{today - days{7 * kAgeInWeeks}} + hours{9}; }

void add_person(LayerContent& out, const std::string& org_id, const DemoPerson& person, wire::Time created,
                std::int64_t balance) {
  const std::string uid = demo_uid(person);
  out.accounts.push_back({uid, person.email, person.first_name + " " + person.last_name, {{"orgId", org_id}},
                          person.role, person.active});
  out.documents.push_back(profile_document(org_id, uid, person, created, balance));
  out.documents.push_back(wallet_document(org_id, uid, created));
  out.documents.push_back(welcome_entry(org_id, uid, created));
}

}  // namespace kelvari::seed
