#include "demo_org.h"

#include <cstdlib>

#include "checkin_history.h"
#include "demo_roster.h"
#include "wire_values.h"

namespace kelvari::seed {

namespace {

using namespace std::chrono;
using wire::Json;

constexpr std::int64_t kWelcomeCoins = 100;

// "Léa" → "lea": user ids stay plain ASCII so they are safe in document ids and paths.
std::string slug(const std::string& text) {
  static const std::pair<const char*, char> folds[] = {
      {"é", 'e'}, {"è", 'e'}, {"ê", 'e'}, {"ë", 'e'}, {"à", 'a'}, {"â", 'a'}, {"ç", 'c'},
      {"î", 'i'}, {"ï", 'i'}, {"ô", 'o'}, {"ö", 'o'}, {"ù", 'u'}, {"û", 'u'}, {"ü", 'u'},
      {"É", 'e'}, {"À", 'a'}};
  std::string out;
  for (size_t i = 0; i < text.size();) {
    bool folded = false;
    for (const auto& [from, to] : folds) {
      const std::string f = from;
      if (text.compare(i, f.size(), f) == 0) {
        out += to;
        i += f.size();
        folded = true;
        break;
      }
    }
    if (folded) continue;
    const char c = text[i++];
    if (c >= 'A' && c <= 'Z') out += static_cast<char>(c - 'A' + 'a');
    else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out += c;
    else if (!out.empty() && out.back() != '-') out += '-';
  }
  return out;
}

std::string uid_of(const DemoPerson& p) { return "demo-" + slug(p.first_name) + "-" + slug(p.last_name); }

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

SeedDocument profile_document(const std::string& org_id, const std::string& uid,
                              const DemoPerson& p, std::int64_t coins, wire::Time created) {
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
           {"ruviRodos", wire::integer(coins)},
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

}  // namespace

SeedOptions seed_options_from_environment() {
  SeedOptions options;
  if (const char* pw = std::getenv(kDemoPasswordSetting); pw && *pw) options.password = pw;
  options.today = floor<days>(system_clock::now());
  return options;
}

DemoOrg build_demo_org(const SeedOptions& options) {
  DemoOrg org;
  org.org_id = options.org_id;
  const std::string& id = options.org_id;
  // Everything "exists" since a fixed time before today, so the demo looks lived-in.
  const wire::Time created = wire::Time{options.today - days{7 * (kHistoryWeeks + 2)}} + hours{9};

  org.documents.push_back(organisation_document(id, created));
  for (const auto& team : demo_teams()) org.documents.push_back(team_document(id, team, created));

  for (const auto& person : demo_people()) {
    const std::string uid = uid_of(person);
    PersonHistory history = checkin_history(id, uid, person, options.today);
    const std::int64_t coins = kWelcomeCoins + history.coins;

    org.accounts.push_back({uid, person.email, person.first_name + " " + person.last_name,
                            {{"orgId", id}}, person.role, person.active});
    org.documents.push_back(profile_document(id, uid, person, coins, created));
    org.documents.push_back(wallet_document(id, uid, created));
    org.documents.push_back(welcome_entry(id, uid, created));
    if (person.role == "manager") org.documents.push_back(manager_scope(id, uid, person, created));
    for (auto& d : history.ledger) org.documents.push_back(std::move(d));
    for (auto& d : history.checkins) org.documents.push_back(std::move(d));
  }

  org.accounts.push_back({"demo-noorg", kNoOrgEmail, "Compte sans organisation",
                          nlohmann::json::object(), "sans organisation", true});
  return org;
}

std::vector<std::string> demo_account_lines(const DemoOrg& org) {
  std::vector<std::string> lines;
  lines.push_back("Demo organisation \"Kelvari Démo\" (org id \"" + org.org_id + "\"), accounts:");
  size_t others = 0;
  for (const auto& a : org.accounts) {
    const bool well_known = a.email.rfind("admin@", 0) == 0 || a.email.rfind("manager@", 0) == 0 ||
                            a.email.rfind("employee@", 0) == 0 || a.email == kNoOrgEmail;
    if (well_known) lines.push_back("  " + a.email + " (" + a.role + ")");
    else ++others;
  }
  lines.push_back("  and " + std::to_string(others) + " colleagues (firstname.lastname@demo.kelvari.test)");
  lines.push_back(std::string("Password: the value of ") + kDemoPasswordSetting +
                  " (see README; default applies when unset)");
  return lines;
}

}  // namespace kelvari::seed
