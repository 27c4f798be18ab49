// The monthly leaderboard on a real store: the activity score recipe with its daily caps, the
// local month, shared ranks, team means, the top-500 cut, writing only on change, the rebuild
// schedule (after a change, at month end), `refreshMonthlyLeaderboard` and account deletion.
#include <ctime>

#include "logic/account_deletion.h"
#include "logic/calendar.h"
#include "logic/leaderboards.h"
#include "runtime_fixture.h"

namespace kelvari::logic {
namespace {

using functions::flag;
using functions::num;
using functions::str;
using fs::Value;

constexpr std::int64_t kMonday1000 = 1797238800;  // Monday 14 December 2026, 10:00 in Paris
constexpr std::int64_t kHour = 3600, kDay = 86400;
// 1 December 2026 00:00 in Paris (23:00 UTC the day before).
constexpr std::int64_t kDecemberStart = 1796079600;

Value at(std::int64_t seconds) { return Value::timestamp({seconds, 0}); }

// Tests write raw activity with the helpers, rebuild the month and read the stored board. Nothing
// is registered on the runtime here, so a board appears only when a test asks for it, and the
// scheduled variant below adds the triggers.
class Leaderboards : public testing::RuntimeFixture {
 protected:
  Leaderboards() : RuntimeFixture({kMonday1000, 0}) {
    EXPECT_TRUE(admin().set("orgs/o1", {{"name", str("O1")}}).ok());
    EXPECT_TRUE(admin().set("orgs/o1/services/dev", {{"name", str("Développement")}, {"isActive", flag(true)}}).ok());
    EXPECT_TRUE(admin().set("orgs/o1/services/rh", {{"name", str("RH")}, {"isActive", flag(true)}}).ok());
  }
  void person(const std::string& uid, const std::string& team, bool active = true) {
    ASSERT_TRUE(admin().set("orgs/o1/users/" + uid, {{"displayName", str("Nom " + uid)}, {"photoURL", str("https://p/" + uid)},
                                                     {"primaryServiceId", str(team)}, {"isActive", flag(active)}}).ok());
  }
  // The id joins the member and the time, so two check-ins of one member at the same second would
  // overwrite each other. Tests therefore space them out.
  void checkin(const std::string& uid, std::int64_t when) {
    ASSERT_TRUE(admin().set("orgs/o1/checkins/" + uid + "_" + std::to_string(when),
                            {{"userId", str(uid)}, {"weekKey", str(local_week_of({when, 0}).key)}, {"submittedAt", at(when)}})
                    .ok());
  }
  // A running number keeps entries apart even when member, source and time are equal, as with the
  // three gifts c receives.
  int ledger_ids_ = 0;
  // The amount is the same 5 for each entry, so differences in score come from type, source and
  // day and not from coins.
  void ledger(const std::string& uid, const std::string& type, const std::string& source, std::int64_t when) {
    ASSERT_TRUE(admin().set("orgs/o1/users/" + uid + "/ledger/e" + std::to_string(ledger_ids_++),
                            {{"type", str(type)}, {"source", str(source)}, {"amount", num(5)}, {"createdAt", at(when)}}).ok());
  }
  void post(const std::string& id, const std::string& uid, std::int64_t when, std::int64_t reactions, const char* type = "user_post") {
    ASSERT_TRUE(admin().set("orgs/o1/wallPosts/" + id, {{"type", str(type)}, {"authorUid", str(uid)}, {"createdAt", at(when)},
                                                        {"reactionCounts", Value::map({{"👏", num(reactions)}})}}).ok());
  }
  void comment(const std::string& post_id, const std::string& id, const std::string& uid, std::int64_t when) {
    ASSERT_TRUE(admin().set("orgs/o1/wallPosts/" + post_id + "/comments/" + id,
                            {{"authorUid", str(uid)}, {"createdAt", at(when)}}).ok());
  }
  // The board must exist already: the value is taken without a check.
  fs::Map board(const std::string& month = "2026-12") { return doc("orgs/o1/leaderboards/monthly_" + month).value(); }
  // Returns a reference into b, so b has to outlive its use. Passing a temporary board is fine
  // only within a single expression.
  static const fs::Map& entry(const fs::Map& b, size_t i, const char* list = "individual") {
    return b.at(list).as_array().at(i).as_map();
  }
};

// Each member covers other parts of the recipe, with totals worked out by hand. a gets 20 + 15 + 3
// + 1 + 3 + 20 = 62, b gets 2.7 + 0.3 + 10 + 10 = 23 and c gets 18.
TEST_F(Leaderboards, ActivityScoreRecipe) {
  person("a", "dev");
  person("b", "dev");
  person("c", "rh");
  person("off", "rh", false);
  const std::int64_t t = kMonday1000;
  checkin("a", t);
  // A week earlier is 7 December, still inside the month, so both check-ins count at 10 points
  // each.
  checkin("a", t - 7 * kDay);                                        // 20
  // Seven gifts fall on one local day but only five score, at 3 points each. The gift of the next
  // day has its own allowance.
  for (int i = 0; i < 7; ++i) ledger("a", "transfer_out", "gift", t + i);  // 5 a day at most: 15
  ledger("a", "transfer_out", "gift", t + kDay);                     // another day: 3
  ledger("a", "transfer_in", "gift", t);                             // 1
  ledger("a", "spend", "teamgift_contribute", t);                    // 3
  // Four different sources of winnings at 5 points each.
  for (const char* win : {"blindtest_win", "quiz_win", "pronostic_reward", "event_reward"}) ledger("a", "earn", win, t);  // 20
  ledger("a", "earn", "checkin", t);                                 // not activity: 0
  ledger("a", "spend", "blindtest_entry", t);                        // 0
  // Each reaction is worth a tenth of a point, so 7 reactions add 0.7 to the 2 points for writing
  // the post.
  post("p1", "b", t, 7);                                             // 2 + 0.7
  post("p2", "b", t, 3, "blindtest_win");                            // a backend post: reactions only, 0.3
  // Twelve comments at one point each, seconds apart on the same day, so the last two exceed the
  // cap.
  for (int i = 0; i < 12; ++i) comment("p1", "c" + std::to_string(i), "b", t + i);  // 10 a day at most: 10
  checkin("b", t);                                                   // 10
  checkin("c", t);
  ledger("c", "transfer_in", "gift", t);
  ledger("c", "transfer_in", "gift", t);
  ledger("c", "transfer_in", "gift", t);
  ledger("c", "earn", "challenge_win", t);                           // c: 10 + 3 + 5 = 18
  checkin("c", kDecemberStart - 1);                                  // 30 November, 23:59:59 in Paris: last month
  checkin("off", t);                                                 // inactive: left out

  ASSERT_TRUE(rebuild_monthly_leaderboard(admin(), "o1", local_month_of(clock_->now())).value());
  fs::Map b = board();
  EXPECT_EQ(b.at("month").as_string(), "2026-12");
  // Three entries out of four people: the inactive member is left out despite a check-in this
  // month.
  ASSERT_EQ(b.at("individual").as_array().size(), 3u);
  EXPECT_EQ(entry(b, 0).at("uid").as_string(), "a");
  EXPECT_DOUBLE_EQ(entry(b, 0).at("activityScore").as_double(), 62.0);
  EXPECT_EQ(entry(b, 1).at("uid").as_string(), "b");
  EXPECT_DOUBLE_EQ(entry(b, 1).at("activityScore").as_double(), 23.0);
  EXPECT_EQ(entry(b, 2).at("uid").as_string(), "c");
  EXPECT_DOUBLE_EQ(entry(b, 2).at("activityScore").as_double(), 18.0);
  EXPECT_EQ(entry(b, 0).at("serviceName").as_string(), "Développement");
  EXPECT_EQ(entry(b, 0).at("primaryServiceId").as_string(), "dev");
  EXPECT_EQ(entry(b, 0).at("photoURL").as_string(), "https://p/a");
  EXPECT_EQ(entry(b, 2).at("rank").as_integer(), 3);

  // Teams are ordered by the mean of their members, not the sum, so a larger team gains nothing
  // from its size alone.
  ASSERT_EQ(b.at("teams").as_array().size(), 2u);
  EXPECT_EQ(entry(b, 0, "teams").at("serviceId").as_string(), "dev");
  EXPECT_DOUBLE_EQ(entry(b, 0, "teams").at("teamScore").as_double(), 42.5) << "(62 + 23) / 2";
  EXPECT_EQ(entry(b, 0, "teams").at("memberCount").as_integer(), 2);
  EXPECT_DOUBLE_EQ(entry(b, 1, "teams").at("teamScore").as_double(), 18.0) << "the inactive member does not count";
}

// a has two check-ins for 20, d has 10 + 5 = 15, b and c have 10 each. People are created in
// another order than the expected one, so the result cannot just mirror the order of writing.
TEST_F(Leaderboards, TiesShareARankAndTheTopIsCut) {
  for (const char* uid : {"d", "b", "a", "c"}) person(uid, "dev");
  checkin("a", kMonday1000);
  checkin("a", kMonday1000 - kDay);
  checkin("b", kMonday1000);
  checkin("c", kMonday1000);
  checkin("d", kMonday1000 - 3 * kDay);
  ledger("d", "earn", "quiz_win", kMonday1000);
  ASSERT_TRUE(rebuild_monthly_leaderboard(admin(), "o1", local_month_of(clock_->now())).value());
  fs::Map b = board();
  std::vector<std::pair<std::string, std::int64_t>> got;
  for (const auto& e : b.at("individual").as_array()) got.emplace_back(e.as_map().at("uid").as_string(), e.as_map().at("rank").as_integer());
  const std::vector<std::pair<std::string, std::int64_t>> expected = {{"a", 1}, {"d", 2}, {"b", 3}, {"c", 3}};
  EXPECT_EQ(got, expected) << "equal scores share a rank, listed by name";

  // These 510 members with 10 points each join the four above, which makes 514 participants, more
  // than the board holds.
  for (int i = 0; i < 510; ++i) {
    std::string uid = "m" + std::to_string(i);
    person(uid, "rh");
    checkin(uid, kMonday1000);
  }
  ASSERT_TRUE(rebuild_monthly_leaderboard(admin(), "o1", local_month_of(clock_->now())).value());
  b = board();
  EXPECT_EQ(b.at("individual").as_array().size(), kLeaderboardSize);
  // Participants are counted before the cut, so the figure is larger than the list.
  EXPECT_EQ(b.at("participantCount").as_integer(), 514);
}

// The rebuild answers whether it wrote the board. Skipping an identical one avoids a needless
// write, and updatedAt then tells when the content last changed.
TEST_F(Leaderboards, WrittenOnlyOnChange) {
  person("a", "dev");
  checkin("a", kMonday1000);
  Month december = local_month_of(clock_->now());
  ASSERT_TRUE(rebuild_monthly_leaderboard(admin(), "o1", december).value());
  // auto copies the value, which is needed because the map it comes from is a temporary.
  auto first = board().at("updatedAt");
  // The clock moves so that an unwanted write would show as a different updatedAt.
  clock_->advance(std::chrono::minutes(5));
  EXPECT_FALSE(rebuild_monthly_leaderboard(admin(), "o1", december).value()) << "nothing changed";
  EXPECT_TRUE(fs::identical(board().at("updatedAt"), first));
  // A quiz win lifts the score from 10 to 15, so this rebuild has something to write.
  ledger("a", "earn", "quiz_win", kMonday1000);
  EXPECT_TRUE(rebuild_monthly_leaderboard(admin(), "o1", december).value());
}

// Adds the change triggers, timers and callable function to the fixture. The base constructor has
// already written the organisation and teams, so those writes come before the triggers start.
class ScheduledLeaderboards : public Leaderboards {
 protected:
  ScheduledLeaderboards() {
    register_leaderboards(*runtime_, LeaderboardSettings{});
    runtime_->triggers().start();
  }
  functions::CallOutcome refresh(std::optional<std::string> uid, nlohmann::json data, std::string org = "o1") {
    functions::CallRequest r;
    r.name = "refreshMonthlyLeaderboard";
    if (uid) r.caller = auth::Caller{*uid, "", nlohmann::json::object(), org};
    r.data = std::move(data);
    return runtime_->call(r);
  }
  // The order matters: the triggers must finish first because they set the timers, and only then
  // can run_due find the ones whose time has come on the test clock.
  void settle() {
    runtime_->triggers().wait_idle();
    runtime_->timers().run_due();
  }
};

// The board is checked at 0, 29 and 30 seconds to pin the delay from both sides. By then it holds
// both check-ins, 2 x 10 = 20 points.
TEST_F(ScheduledLeaderboards, RebuiltThirtySecondsAfterAChange) {
  person("a", "dev");
  checkin("a", kMonday1000);
  checkin("a", kMonday1000 - kDay);
  settle();
  EXPECT_FALSE(doc("orgs/o1/leaderboards/monthly_2026-12")) << "not before the delay";
  clock_->advance(std::chrono::seconds(29));
  settle();
  EXPECT_FALSE(doc("orgs/o1/leaderboards/monthly_2026-12"));
  clock_->advance(std::chrono::seconds(1));
  settle();
  ASSERT_TRUE(doc("orgs/o1/leaderboards/monthly_2026-12"));
  EXPECT_DOUBLE_EQ(entry(board(), 0).at("activityScore").as_double(), 20.0);
}

// The function is limited by time and not by error: a call that comes too soon still succeeds and
// says rebuilt is false.
TEST_F(ScheduledLeaderboards, RefreshAnswersAndRebuildsOnceAMinute) {
  person("a", "dev");
  struct Row {
    const char* what;
    std::optional<std::string> uid;
    nlohmann::json data;
    std::string org;
    functions::CallStatus status;
  };
  // The last row has a well-formed request from a member of o2, so only the mismatch with the
  // caller's organisation can refuse it.
  const Row rows[] = {
      {"signed out", std::nullopt, {{"orgId", "o1"}}, "o1", functions::CallStatus::unauthenticated},
      {"no organisation", "a", nlohmann::json::object(), "o1", functions::CallStatus::invalid_argument},
      {"a path", "a", {{"orgId", "o1/x"}}, "o1", functions::CallStatus::invalid_argument},
      {"another organisation", "a", {{"orgId", "o1"}}, "o2", functions::CallStatus::permission_denied},
  };
  for (const Row& row : rows) {
    auto out = refresh(row.uid, row.data, row.org);
    ASSERT_FALSE(out.ok()) << row.what;
    EXPECT_EQ(out.error().status, row.status) << row.what;
  }
  // The first call rebuilds although nobody has scored yet, which leaves a board with an empty
  // list.
  auto first = refresh("a", {{"orgId", "o1"}});
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(first.result()["rebuilt"], true);
  checkin("a", kMonday1000);
  // settle is not called here on purpose: the check-in's own delayed rebuild would be due after 30
  // seconds and would fill the board without the refresh.
  clock_->advance(std::chrono::seconds(59));
  auto soon = refresh("a", {{"orgId", "o1"}});
  ASSERT_TRUE(soon.ok());
  EXPECT_EQ(soon.result()["rebuilt"], false) << "within 60 s";
  // The stored board is still the empty one, which confirms that the answer above matches what was
  // done.
  EXPECT_EQ(board().at("individual").as_array().size(), 0u);
  // 59 + 1 makes exactly 60 seconds, and at that bound a rebuild is allowed again.
  clock_->advance(std::chrono::seconds(1));
  EXPECT_EQ(refresh("a", {{"orgId", "o1"}}).result()["rebuilt"], true);
  EXPECT_EQ(board().at("individual").as_array().size(), 1u);
}

// A change made in the last hour of December must still reach December's board, although the clock
// is in January when the rebuild runs.
TEST_F(ScheduledLeaderboards, MonthEndClosesTheMonth) {
  person("a", "dev");
  // January 2027 starts at 23:00 UTC on 31 December.
  const std::int64_t january = kDecemberStart + 31 * kDay;
  // One hour before local midnight, so 23:00 in Paris on 31 December.
  clock_->set({january - kHour, 0});
  checkin("a", january - kHour);
  settle();  // the change's rebuild (December) is still waiting
  // The jump goes 61 seconds past local midnight. The rebuild left waiting is overdue by then, and
  // the current month is no longer the one the check-in belongs to.
  clock_->set({january + 61, 0});
  settle();
  ASSERT_TRUE(doc("orgs/o1/leaderboards/monthly_2026-12")) << "December's final rebuild";
  // The single entry shows that the late check-in was counted in December.
  EXPECT_EQ(board().at("individual").as_array().size(), 1u);
}

// The two months are treated differently: the current board drops the member, while a closed board
// keeps the row and its place without the name and photo. The plain fixture is used, so these
// changes come from erase_member and not from a scheduled rebuild.
TEST_F(Leaderboards, DeletedMemberLeavesThisMonthAndIsAnonymousBefore) {
  person("a", "dev");
  person("b", "dev");
  Month december = local_month_of(clock_->now());
  Month november = month_before(december);
  EXPECT_EQ(november.key, "2026-11");
  // In both months b has 20 points and a has 10, which puts b first and a at index 1. The offsets
  // of one and two days stay well inside each month.
  for (const auto* m : {&november, &december}) {
    checkin("a", m->start.seconds + kDay);
    checkin("b", m->start.seconds + kDay);
    checkin("b", m->start.seconds + 2 * kDay);
    ASSERT_TRUE(rebuild_monthly_leaderboard(admin(), "o1", *m).value());
  }
  ASSERT_TRUE(erase_member(admin(), "o1", "a").ok());
  fs::Map now = board("2026-12");
  ASSERT_EQ(now.at("individual").as_array().size(), 1u);
  EXPECT_EQ(entry(now, 0).at("uid").as_string(), "b");
  fs::Map before = board("2026-11");
  // The row stays in place, so the ranks and size of a finished month do not shift.
  ASSERT_EQ(before.at("individual").as_array().size(), 2u);
  EXPECT_EQ(entry(before, 1).at("displayName").as_string(), "Anonyme");
  EXPECT_TRUE(entry(before, 1).at("photoURL").is_null());
  // Other members keep their names on the old board.
  EXPECT_EQ(entry(before, 0).at("displayName").as_string(), "Nom b");
}

}  // namespace
}  // namespace kelvari::logic
