// Who may write and read check-ins, the wallet's celebration flag, ledgers and notifications:
// owner / other member / manager / nobody / another organisation × operation → allowed or not.
#include <gtest/gtest.h>

#include "role_table.h"
#include "rules/catalog.h"
#include "rules/document_access.h"

namespace kelvari::rules {
namespace {

using namespace testing;
using fs::Map;
using fs::Value;

// Columns: nobody, another organisation's member, the owner (u-emp), another employee (u-col),
// a manager (u-mgr).
const std::vector<Role> kWellbeingRoles = {
    {"none", Principal::anonymous()},           {"other-org", Principal::user("u-emp", "o2")},
    {"owner", Principal::user("u-emp", "o1")},  {"colleague", Principal::user("u-col", "o1")},
    {"manager", Principal::user("u-mgr", "o1")},
};

// Monday 14 December 2026 00:00 UTC (week 2026-W51) and a moment of that Wednesday.
constexpr std::int64_t kW51 = 1797206400;
constexpr std::int64_t kWednesday = kW51 + 2 * 86400 + 9 * 3600;

Map answers(int a, int b, int c, int d, int e) {
  return {{"charge", Value::integer(a)}, {"collaboration", Value::integer(b)}, {"management", Value::integer(c)},
          {"engagement", Value::integer(d)}, {"clarteAutonomie", Value::integer(e)}};
}

// The document the page writes for u-emp in 2026-W51.
Map working() {
  return {{"id", Value::string("u-emp_2026-W51")}, {"orgId", Value::string("o1")}, {"userId", Value::string("u-emp")},
          {"weekKey", Value::string("2026-W51")}, {"year", Value::integer(2026)}, {"week", Value::integer(51)},
          {"weekStart", Value::timestamp({kW51, 0})}, {"submittedAt", Value::timestamp({kWednesday, 0})},
          {"status", Value::string("working")}, {"teamId", Value::string("t1")}, {"serviceId", Value::string("t1")},
          {"version", Value::integer(1)}, {"answers", Value::map(answers(5, 4, 3, 4, 2))}, {"score", Value::number(3.6)}};
}
Map absence() {
  Map m = working();
  m.erase("answers");
  m.erase("score");
  m.erase("teamId");
  m["status"] = Value::string("on_leave");
  return m;
}
Map changed(Map m, const std::string& field, std::optional<Value> v) {
  if (v) m[field] = *v;
  else m.erase(field);
  return m;
}

// The same check-in for another week.
Map for_week(Map m, const std::string& key, int year, int week, std::int64_t monday) {
  m["id"] = Value::string("u-emp_" + key);
  m["weekKey"] = Value::string(key);
  m["year"] = Value::integer(year);
  m["week"] = Value::integer(week);
  m["weekStart"] = Value::timestamp({monday, 0});
  return m;
}

Map wallet() {
  return {{"balance", Value::integer(80)},
          {"pendingCelebration", Value::map({{"amount", Value::integer(80)}, {"sources", Value::array({Value::string("checkin")})}})}};
}

TEST(WellbeingRules, RoleByPathByOperation) {
  const Case cases[] = {
      {"orgs/o1/checkins/u-emp_2026-W51", Operation::create, {}, working(), "--+--", "create own working check-in"},
      {"orgs/o1/checkins/u-emp_2026-W51", Operation::create, {}, absence(), "--+--", "create own absence"},
      {"orgs/o1/checkins/u-emp_2026-W51", Operation::create, {},
       changed(absence(), "answers", Value::map(answers(3, 3, 3, 3, 3))), "-----", "absence with answers"},
      {"orgs/o1/checkins/u-emp_2026-W51", Operation::create, {},
       changed(working(), "score", Value::number(5)), "-----", "score not the mean"},
      {"orgs/o1/checkins/u-emp_2026-W51", Operation::create, {},
       changed(working(), "answers", Value::map(answers(6, 4, 3, 4, 3))), "-----", "answer out of range"},
      {"orgs/o1/checkins/u-emp_2026-W51", Operation::create, {},
       changed(absence(), "status", Value::string("remote")), "-----", "unknown status"},
      {"orgs/o1/checkins/u-emp_2026-W51", Operation::create, {},
       changed(working(), "ruviRodos", Value::integer(1000)), "-----", "extra field"},
      {"orgs/o1/checkins/u-emp_2026-W51", Operation::create, {},
       changed(working(), "userId", Value::string("u-col")), "-----", "someone else named as author"},
      {"orgs/o1/checkins/u-emp_2026-W50", Operation::create, {}, working(), "-----", "another week's id"},
      {"orgs/o1/checkins/u-emp_2026-W51", Operation::create, {},
       changed(working(), "weekStart", Value::timestamp({kW51 - 86400, 0})), "-----", "week start not that week's Monday"},
      {"orgs/o1/checkins/u-emp_2026-W51", Operation::create, {},
       changed(working(), "submittedAt", Value::timestamp({kW51 + 30 * 86400, 0})), "-----", "a past week collected now"},
      {"orgs/o1/checkins/u-emp_2026-W51", Operation::create, {},
       changed(working(), "submittedAt", Value::timestamp({kWednesday - 3600, 0})), "-----",
       "submittedAt chosen by the client, not the server's time"},
      {"orgs/o1/checkins/u-emp_2026-W52", Operation::create, {},
       changed(for_week(working(), "2026-W52", 2026, 52, kW51 + 7 * 86400), "submittedAt",
               Value::timestamp({kW51 + 6 * 86400 + 22 * 3600, 0})),
       "--+--", "next week's check-in on Sunday evening (a time zone ahead)", kW51 + 6 * 86400 + 22 * 3600},
      {"orgs/o1/checkins/u-emp_2026-W50", Operation::create, {},
       changed(for_week(working(), "2026-W50", 2026, 50, kW51 - 7 * 86400), "submittedAt", Value::timestamp({kW51 + 3600, 0})),
       "--+--", "last week's check-in on Monday morning (a time zone behind)", kW51 + 3600},
      {"orgs/o1/checkins/u-emp_2019-W01", Operation::create, {}, for_week(working(), "2019-W01", 2019, 1, 1546214400),
       "-----", "a past week, stamped by the server now"},
      {"orgs/o1/checkins/u-emp_2035-W10", Operation::create, {}, for_week(working(), "2035-W10", 2035, 10, 2056665600),
       "-----", "a future week, stamped by the server now"},
      {"orgs/o1/checkins/u-emp_2026-W53", Operation::create, {}, for_week(working(), "2026-W53", 2026, 53, kW51 + 14 * 86400),
       "-----", "two weeks ahead"},
      {"orgs/o1/checkins/u-emp_2026-W51", Operation::create, {}, changed(working(), "version", {}), "-----", "missing version"},
      {"orgs/o1/checkins/u-emp_2026-W51", Operation::get, {}, {}, "--+--", "read own (also before it exists)"},
      {"orgs/o1/checkins/u-emp_2026-W51", Operation::get, working(), {}, "--+--", "read own stored"},
      {"orgs/o1/checkins/u-emp_x_2026-W51", Operation::get, {}, {}, "-----", "uid that is a prefix of another's"},
      {"orgs/o1/checkins/u-emp_2026-W51", Operation::update, working(),
       changed(working(), "score", Value::number(3.6)), "-----", "update"},
      {"orgs/o1/checkins/u-emp_2026-W51", Operation::remove, working(), {}, "-----", "delete"},
      {"orgs/o1/wallets/u-emp", Operation::get, wallet(), {}, "--+--", "wallet: read"},
      {"orgs/o1/wallets/u-emp", Operation::update, wallet(),
       changed(wallet(), "pendingCelebration", Value::null()), "--+--", "wallet: clear celebration"},
      {"orgs/o1/wallets/u-emp", Operation::update, wallet(),
       changed(changed(wallet(), "pendingCelebration", Value::null()), "balance", Value::integer(9999)), "-----", "wallet: clear and raise balance"},
      {"orgs/o1/wallets/u-emp", Operation::update, changed(wallet(), "pendingCelebration", Value::null()),
       wallet(), "-----", "wallet: set a celebration"},
      {"orgs/o1/wallets/u-emp", Operation::create, {}, wallet(), "-----", "wallet: create"},
      {"orgs/o1/users/u-emp/ledger/checkin-2026-W51", Operation::get, Map{{"amount", Value::integer(80)}}, {}, "--+--", "ledger: read"},
      {"orgs/o1/users/u-emp/ledger/x", Operation::create, {}, Map{{"amount", Value::integer(80)}}, "-----", "ledger: write"},
      {"orgs/o1/users/u-emp/notifications/n1", Operation::update,
       Map{{"type", Value::string("weekly_reward")}, {"isRead", Value::boolean(false)}},
       Map{{"type", Value::string("weekly_reward")}, {"isRead", Value::boolean(true)}, {"readAt", Value::integer(1)}}, "--+--", "notification: mark read"},
      {"orgs/o1/users/u-emp/notifications/n1", Operation::update,
       Map{{"title", Value::string("a")}, {"isRead", Value::boolean(false)}},
       Map{{"title", Value::string("b")}, {"isRead", Value::boolean(true)}}, "-----", "notification: change title"},
      {"orgs/o1/users/u-emp/notifications/n1", Operation::create, {},
       Map{{"isRead", Value::boolean(false)}}, "-----", "notification: create"},
      {"orgs/o1/checkins/u-emp_2026-W51", Operation::create, {},
       changed(working(), "serviceId", Value::string("t2")), "-----", "answers counted in another team"},
      {"orgs/o1/checkins/u-emp_2026-W51", Operation::create, {},
       changed(working(), "teamId", Value::string("t2")), "-----", "another team recorded"},
      {"orgs/o1/checkins/u-emp_2026-W51", Operation::create, {},
       changed(changed(working(), "teamId", {}), "serviceId", {}), "--+--", "no team: counted organisation-wide only"},
  };
  // Every request happens on the Wednesday of 2026-W51 unless its case says otherwise.
  std::vector<Case> timed(std::begin(cases), std::end(cases));
  for (Case& c : timed)
    if (c.at == 0) c.at = kWednesday;
  // The authors' profiles: u-emp in team t1.
  auto profiles = lookup_of({{"orgs/o1/users/u-emp", {{"primaryServiceId", Value::string("t1")}, {"teamId", Value::string("t1")}}},
                             {"orgs/o1/users/u-col", {{"primaryServiceId", Value::string("t2")}}}});
  expect_decisions(document_rules({}), kWellbeingRoles, timed, profiles);
}

TEST(WellbeingRules, CheckinQueriesOnlyForTheCallersOwn) {
  DocumentAccess access(document_rules({}), {});
  auto query = [](std::optional<std::string> user) {
    fs::Query q;
    q.parent = fs::ResourcePath({"orgs", "o1"});
    q.collection_id = "checkins";
    if (user) q.where = fs::Filter::compare(fs::FieldPath({"userId"}), fs::FieldOp::equal, Value::string(*user));
    q.order_by.push_back({fs::FieldPath({"weekStart"}), true});
    q.limit = 24;
    return q;
  };
  Principal emp = Principal::user("u-emp", "o1"), mgr = Principal::user("u-mgr", "o1");
  EXPECT_TRUE(access.may_query(emp, query("u-emp")).allowed);
  EXPECT_FALSE(access.may_query(emp, query("u-col")).allowed);
  EXPECT_FALSE(access.may_query(mgr, query(std::nullopt)).allowed) << "no manager reads individual answers";
  EXPECT_FALSE(access.may_query(Principal::user("u-emp", "o2"), query("u-emp")).allowed);
}

}  // namespace
}  // namespace kelvari::rules
