// Who reads the published manager statistics (rows_manager.cpp) and nobody the backend's
// counters: role × document × operation → allow/deny.
#include <gtest/gtest.h>

#include "role_table.h"
#include "rules/catalog.h"

namespace kelvari::rules {
namespace {

using namespace testing;
using fs::Map;
using fs::Value;

// Columns: nobody, another organisation's member, an employee, a manager with a scope document
// (produit, developpement), a team lead (isManager, primary developpement, no scope document),
// the administrator, the server logic.
const std::vector<Role> kManagerRoles = {
    {"none", Principal::anonymous()},          {"other-org", Principal::user("u-mgr", "o2")},
    {"employee", Principal::user("u-emp", "o1")}, {"manager", Principal::user("u-mgr", "o1")},
    {"lead", Principal::user("u-lead", "o1")},   {"admin", Principal::user("u-adm", "o1")},
    {"server", Principal::server()},
};

Map profile(const char* role, const char* primary, bool is_manager = false) {
  return {{"role", Value::string(role)}, {"primaryServiceId", Value::string(primary)},
          {"isManager", Value::boolean(is_manager)}};
}
Map service(const char* parent, bool active = true) {
  return {{"parentId", parent ? Value::string(parent) : Value::null()}, {"isActive", Value::boolean(active)}};
}

DocumentLookup organisation() {
  return lookup_of({
      {"orgs/o1/users/u-emp", profile("employee", "developpement")},
      {"orgs/o1/users/u-mgr", profile("manager", "produit")},
      {"orgs/o1/users/u-lead", profile("employee", "developpement", true)},
      {"orgs/o1/users/u-adm", profile("admin", "direction")},
      {"orgs/o1/managerScopes/u-mgr",
       {{"allServiceIds", Value::array({Value::string("produit"), Value::string("developpement")})}}},
      {"orgs/o1/services/produit", service(nullptr)},
      {"orgs/o1/services/developpement", service("produit")},
      {"orgs/o1/services/design", service("produit")},
      {"orgs/o1/services/backend", service("developpement")},
      {"orgs/o1/services/ancien", service("developpement", false)},
      {"orgs/o1/services/ancien-sous", service("ancien")},
  });
}

TEST(ManagerRules, RoleByDocumentByOperation) {
  const Map doc = {{"isAnonymized", Value::boolean(false)}};
  const Case cases[] = {
      {"orgs/o1/managerStats/weekly_global_2026-W50", Operation::get, doc, {}, "-----++", "global: administrator"},
      {"orgs/o1/managerStats/pulse_global", Operation::get, doc, {}, "-----++"},
      {"orgs/o1/managerStats/weekly_produit_2026-W50", Operation::get, doc, {}, "---+-++", "the scope document"},
      {"orgs/o1/managerStats/weekly_developpement_2026-W50", Operation::get, doc, {}, "---++++"},
      {"orgs/o1/managerStats/pulse_design", Operation::get, doc, {}, "-----++", "outside the scope document"},
      {"orgs/o1/managerStats/analytics_backend", Operation::get, doc, {}, "----+++", "below the lead's team"},
      {"orgs/o1/managerStats/pulse_ancien", Operation::get, doc, {}, "-----++", "an inactive team"},
      {"orgs/o1/managerStats/pulse_ancien-sous", Operation::get, doc, {}, "-----++", "reached through an inactive one"},
      {"orgs/o1/managerStats/report_cache", Operation::get, doc, {}, "-----++", "any other document"},
      {"orgs/o1/managerStats/weekly_developpement_2026-W50", Operation::list, {}, {}, "------+"},
      {"orgs/o1/managerStats/weekly_developpement_2026-W50", Operation::create, {}, doc, "------+"},
      {"orgs/o1/managerStats/weekly_developpement_2026-W50", Operation::update, doc, doc, "------+"},
      {"orgs/o1/managerStats/weekly_developpement_2026-W50", Operation::remove, doc, {}, "------+"},
      {"orgs/o1/stats/week_2026-W50_developpement", Operation::get, doc, {}, "------+", "the counters"},
      {"orgs/o1/stats/published_2026-W50", Operation::list, {}, {}, "------+"},
      {"orgs/o1/stats/week_2026-W50_developpement", Operation::update, doc, doc, "------+"},
  };
  expect_decisions(document_rules({}), kManagerRoles, cases, organisation());
}

TEST(ManagerRules, AnEmptyScopeDocumentFallsBackToThePrimaryTeam) {
  auto base = organisation();
  DocumentLookup lookup = [base](const std::string& path) -> std::optional<Map> {
    if (path == "orgs/o1/managerScopes/u-mgr") return Map{{"allServiceIds", Value::array({})}};
    return base(path);
  };
  const Case cases[] = {
      {"orgs/o1/managerStats/pulse_design", Operation::get, {}, {}, "---+-++", "below the primary team"},
      {"orgs/o1/managerStats/pulse_global", Operation::get, {}, {}, "-----++"},
  };
  expect_decisions(document_rules({}), kManagerRoles, cases, lookup);
}

}  // namespace
}  // namespace kelvari::rules
