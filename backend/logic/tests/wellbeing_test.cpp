// Coin movements, the check-in reward, the engagement snapshot and the check-in reminder on a
// real store in a temporary folder, with the runtime's triggers and a manual clock. The local
// time zone is Europe/Paris (set by the test registration), so "10:00" is local, not UTC.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <random>
#include <thread>

#include "functions/runtime.h"
#include "logic/calendar.h"
#include "logic/coin_movements.h"
#include "logic/wellbeing.h"

namespace kelvari::logic {
namespace {

namespace stdfs = std::filesystem;
using functions::num;
using functions::str;
using fs::Value;

// Monday 14 December 2026 (ISO week 2026-W51), local Paris times.
constexpr std::int64_t kMonday0900 = 1797235200;
constexpr std::int64_t kHour = 3600, kDay = 86400;
const char* kWeek = "2026-W51";

// Every local time below is Paris time, whatever the machine's zone.
const bool kParisTime = [] {
  setenv("TZ", "Europe/Paris", 1);
  tzset();
  return true;
}();

class Wellbeing : public ::testing::Test {
 protected:
  Wellbeing() {
    std::random_device rd;
    dir_ = stdfs::temp_directory_path() / ("kelvari-wellbeing-" + std::to_string(rd()) + std::to_string(rd()));
    stdfs::create_directories(dir_);
    store_ = std::shared_ptr<fs::DocumentStore>(fs::DocumentStore::open(dir_ / "firestore.sqlite").value());
    accounts_ = auth::AccountStore::open(dir_).value();
    clock_ = std::make_shared<functions::ManualClock>(fs::Timestamp{kMonday0900, 0});
    runtime_ = std::make_unique<functions::Runtime>(functions::LocalStores{store_, accounts_, nullptr},
                                                   functions::RuntimeOptions{clock_, false, {}});
    register_wellbeing(*runtime_, WellbeingSettings{});
    // Triggers run on their thread; timers only when a test calls run_due (deterministic).
    runtime_->triggers().start();
    EXPECT_TRUE(admin().set("orgs/o1", {{"settings", Value::map({{"moodDays", Value::array({num(1), num(3)})}})}}).ok());
  }
  ~Wellbeing() override {
    runtime_->stop();
    runtime_.reset();
    store_.reset();
    accounts_.reset();
    std::error_code ec;
    stdfs::remove_all(dir_, ec);
  }

  functions::Admin& admin() { return runtime_->admin(); }
  void person(const std::string& uid, std::int64_t coins, bool active = true) {
    ASSERT_TRUE(admin().set("orgs/o1/users/" + uid, {{"ruviRodos", num(coins)}, {"isActive", functions::flag(active)}}).ok());
  }
  std::optional<fs::Map> doc(const std::string& path) {
    auto d = admin().get(path);
    if (!d.ok() || !d->has_value()) return std::nullopt;
    return (*d)->fields;
  }
  std::int64_t balance(const std::string& uid) { return balance_of(admin(), "o1", uid).value(); }
  size_t count(const std::string& collection) { return admin().list(collection).value().size(); }

  // The document the check-in page writes.
  fs::Map checkin(const std::string& uid, const std::string& week, const std::string& status, double score = 0) {
    fs::Map m = {{"id", str(uid + "_" + week)}, {"orgId", str("o1")}, {"userId", str(uid)},
                 {"weekKey", str(week)}, {"status", str(status)}, {"version", num(1)},
                 {"submittedAt", functions::time_value(clock_->now())}};
    if (status == "working") m["score"] = Value::number(score);
    return m;
  }
  void write_checkin(const std::string& uid, const std::string& week, const std::string& status, double score = 0) {
    ASSERT_TRUE(admin().create("orgs/o1/checkins/" + uid + "_" + week, checkin(uid, week, status, score)).ok());
    runtime_->triggers().wait_idle();
  }

  stdfs::path dir_;
  std::shared_ptr<fs::DocumentStore> store_;
  std::shared_ptr<auth::AccountStore> accounts_;
  std::shared_ptr<functions::ManualClock> clock_;
  std::unique_ptr<functions::Runtime> runtime_;
};

// ---- coin movements ----

Movement movement(std::string uid, std::string id, std::int64_t amount, std::string source = "bonus") {
  Movement m;
  m.org_id = "o1";
  m.uid = std::move(uid);
  m.id = std::move(id);
  m.amount = amount;
  m.source = std::move(source);
  return m;
}

TEST_F(Wellbeing, CreditAndDebitKeepBalanceLedgerAndWalletTogether) {
  person("u1", 10);
  struct Step {
    const char* what;
    bool is_credit;
    const char* id;
    std::int64_t amount;
    StatusCode code;  // ok = applied or already applied
    bool applied;
    std::int64_t balance_after;
  };
  const Step steps[] = {
      {"credit", true, "m1", 50, StatusCode::ok, true, 60},
      {"same id again: not paid twice", true, "m1", 50, StatusCode::ok, false, 60},
      {"debit above the balance", false, "m2", 61, StatusCode::failed_precondition, false, 60},
      {"debit to exactly zero", false, "m3", 60, StatusCode::ok, true, 0},
      {"debit from zero", false, "m4", 1, StatusCode::failed_precondition, false, 0},
      {"zero amount", true, "m5", 0, StatusCode::invalid_argument, false, 0},
      {"id that is a path", true, "a/b", 5, StatusCode::invalid_argument, false, 0},
      {"absurd amount", true, "m6", kMaxMovement + 1, StatusCode::invalid_argument, false, 0},
  };
  for (const auto& s : steps) {
    Movement m = movement("u1", s.id, s.amount);
    auto r = s.is_credit ? credit(admin(), m) : debit(admin(), m);
    if (s.code == StatusCode::ok) {
      ASSERT_TRUE(r.ok()) << s.what << ": " << r.error().message();
      EXPECT_EQ(r->applied, s.applied) << s.what;
      EXPECT_EQ(r->balance, s.balance_after) << s.what;
    } else {
      ASSERT_FALSE(r.ok()) << s.what;
      EXPECT_EQ(r.error().code(), s.code) << s.what;
    }
    EXPECT_EQ(balance("u1"), s.balance_after) << s.what;
    EXPECT_EQ(doc("orgs/o1/wallets/u1")->at("balance").as_integer(), s.balance_after) << s.what;
  }
  EXPECT_EQ(count("orgs/o1/users/u1/ledger"), 2u) << "only the applied movements leave an entry";
  auto earn = doc("orgs/o1/users/u1/ledger/m1").value();
  EXPECT_EQ(earn.at("type").as_string(), "earn");
  EXPECT_EQ(earn.at("amount").as_integer(), 50);
  EXPECT_EQ(earn.at("source").as_string(), "bonus");
  EXPECT_EQ(earn.at("createdAt").as_timestamp(), clock_->now());
  EXPECT_EQ(doc("orgs/o1/users/u1/ledger/m3")->at("type").as_string(), "spend");
  EXPECT_TRUE(doc("orgs/o1/wallets/u1")->at("pendingCelebration").is_null()) << "not asked to celebrate";
  EXPECT_EQ(credit(admin(), movement("nobody", "m1", 5)).error().code(), StatusCode::not_found);
}

TEST_F(Wellbeing, CelebrationsAddUpUntilTheClientClearsThem) {
  person("u1", 0);
  Movement a = movement("u1", "checkin-x", 80, "checkin");
  a.celebrate = true;
  Movement b = movement("u1", "flash-1", 20, "flashmood_reward");
  b.celebrate = true;
  b.celebration_source = "flashmood";
  ASSERT_TRUE(credit(admin(), a).ok());
  ASSERT_TRUE(credit(admin(), b).ok());
  auto c = doc("orgs/o1/wallets/u1")->at("pendingCelebration").as_map();
  EXPECT_EQ(c.at("amount").as_integer(), 100);
  EXPECT_EQ(c.at("sources"), Value::array({str("checkin"), str("flashmood")}));

  ASSERT_TRUE(admin().update("orgs/o1/wallets/u1", {{"pendingCelebration", Value::null()}}).ok());
  ASSERT_TRUE(credit(admin(), a).ok());  // already applied: no new celebration either
  EXPECT_TRUE(doc("orgs/o1/wallets/u1")->at("pendingCelebration").is_null());
}

TEST_F(Wellbeing, TransferMovesBothSidesOrNeither) {
  person("a", 30);
  person("b", 5);
  auto t = [](std::string to, std::string id, std::int64_t amount) {
    Transfer x;
    x.org_id = "o1";
    x.from_uid = "a";
    x.to_uid = std::move(to);
    x.id = std::move(id);
    x.amount = amount;
    x.source = "gift";
    x.celebrate = true;
    x.notification = functions::Notification{"gift_received", "Tu as reçu un cadeau", std::nullopt, {}};
    x.notification_id = "gift-" + x.id;
    return x;
  };
  EXPECT_EQ(transfer(admin(), t("b", "g1", 31)).error().code(), StatusCode::failed_precondition);
  EXPECT_EQ(transfer(admin(), t("ghost", "g1", 10)).error().code(), StatusCode::not_found);
  EXPECT_EQ(transfer(admin(), t("a", "g1", 10)).error().code(), StatusCode::invalid_argument);
  EXPECT_EQ(balance("a"), 30);
  EXPECT_EQ(balance("b"), 5);
  EXPECT_EQ(count("orgs/o1/users/a/ledger"), 0u);
  EXPECT_EQ(count("orgs/o1/users/b/notifications"), 0u) << "a refused transfer announces nothing";

  auto r = transfer(admin(), t("b", "g1", 30));
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r->applied);
  EXPECT_FALSE(transfer(admin(), t("b", "g1", 30))->applied) << "a retried gift moves nothing";
  EXPECT_EQ(count("orgs/o1/users/b/notifications"), 1u) << "the receiver's notice, once";
  EXPECT_EQ(doc("orgs/o1/users/b/notifications/gift-g1")->at("type").as_string(), "gift_received");
  EXPECT_EQ(balance("a"), 0);
  EXPECT_EQ(balance("b"), 35);
  EXPECT_EQ(doc("orgs/o1/users/a/ledger/g1")->at("type").as_string(), "transfer_out");
  EXPECT_EQ(doc("orgs/o1/users/b/ledger/g1")->at("type").as_string(), "transfer_in");
  EXPECT_EQ(doc("orgs/o1/users/b/ledger/g1")->at("counterpartUid").as_string(), "a");
  EXPECT_EQ(doc("orgs/o1/wallets/b")->at("pendingCelebration").as_map().at("amount").as_integer(), 30);
  EXPECT_TRUE(doc("orgs/o1/wallets/a")->at("pendingCelebration").is_null());
}

TEST_F(Wellbeing, ConcurrentMovementsNeverLoseAnUpdate) {
  person("u1", 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 5; ++i) {
        auto r = credit(admin(), movement("u1", "c" + std::to_string(t) + "-" + std::to_string(i), 1));
        EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message());
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(balance("u1"), 30);
  EXPECT_EQ(count("orgs/o1/users/u1/ledger"), 30u);
}

// ---- check-in reward ----

TEST_F(Wellbeing, ACheckinIsCreditedOnceWithItsNotification) {
  struct Case {
    const char* uid;
    const char* status;
    std::int64_t reward;
  };
  const Case cases[] = {{"w", "working", 80}, {"l", "on_leave", 20}, {"s", "sick", 20}};
  for (const auto& c : cases) {
    person(c.uid, 100);
    write_checkin(c.uid, kWeek, c.status, 3.6);
    std::string id = std::string(c.uid) + "_" + kWeek;
    // The trigger delivered at least once may run again: the second run pays nothing.
    ASSERT_TRUE(reward_checkin(admin(), "o1", id, checkin(c.uid, kWeek, c.status, 3.6), clock_->now(), {}).ok());
    EXPECT_EQ(balance(c.uid), 100 + c.reward) << c.status;
    auto entry = doc("orgs/o1/users/" + std::string(c.uid) + "/ledger/checkin-" + kWeek);
    ASSERT_TRUE(entry) << c.status;
    EXPECT_EQ(entry->at("source").as_string(), "checkin");
    EXPECT_EQ(entry->at("type").as_string(), "earn");
    EXPECT_EQ(entry->at("amount").as_integer(), c.reward);
    auto celebration = doc("orgs/o1/wallets/" + std::string(c.uid))->at("pendingCelebration").as_map();
    EXPECT_EQ(celebration.at("amount").as_integer(), c.reward);
    EXPECT_EQ(celebration.at("sources"), Value::array({str("checkin")}));
    auto notes = admin().list("orgs/o1/users/" + std::string(c.uid) + "/notifications").value();
    ASSERT_EQ(notes.size(), 1u) << c.status;
    EXPECT_EQ(notes[0].fields.at("type").as_string(), "weekly_reward");
    EXPECT_NE(notes[0].fields.at("title").as_string().find("+" + std::to_string(c.reward) + " ɱ"), std::string::npos);
    EXPECT_FALSE(notes[0].fields.at("isRead").as_boolean());
    // One commit: the credit and its notice carry the same commit time.
    auto ledger = admin().get("orgs/o1/users/" + std::string(c.uid) + "/ledger/checkin-" + kWeek).value();
    ASSERT_TRUE(ledger);
    EXPECT_EQ(ledger->update_time, notes[0].update_time) << c.status;
  }
}

TEST_F(Wellbeing, ACheckinNotOfItsAuthorEarnsNothing) {
  person("u1", 0);
  person("u2", 0);
  fs::Map forged = checkin("u2", kWeek, "working", 4);  // u1's id, u2 named inside
  ASSERT_TRUE(admin().create(std::string("orgs/o1/checkins/u1_") + kWeek, forged).ok());
  ASSERT_TRUE(admin().create("orgs/o1/checkins/u1_2026-W50", checkin("u1", "2026-W49", "working", 4)).ok());
  runtime_->triggers().wait_idle();
  EXPECT_EQ(balance("u1"), 0);
  EXPECT_EQ(balance("u2"), 0);
}

TEST_F(Wellbeing, OnlyACheckinWrittenInItsWeekOrANeighbourPays) {
  struct Case {
    const char* uid;
    const char* week;
    std::int64_t written_at;
    std::int64_t paid;
  };
  const Case cases[] = {
      {"same", kWeek, kMonday0900, 80},
      {"next", "2026-W52", kMonday0900, 80},  // the author's zone is already a week ahead
      {"previous", "2026-W50", kMonday0900, 80},
      {"past", "2019-W01", kMonday0900, 0},
      {"future", "2035-W10", kMonday0900, 0},
      {"late", kWeek, kMonday0900 + 30 * kDay, 0},
  };
  for (const auto& c : cases) {
    person(c.uid, 0);
    std::string id = std::string(c.uid) + "_" + c.week;
    ASSERT_TRUE(reward_checkin(admin(), "o1", id, checkin(c.uid, c.week, "working", 4), {c.written_at, 0}, {}).ok());
    EXPECT_EQ(balance(c.uid), c.paid) << c.uid;
    EXPECT_EQ(count("orgs/o1/users/" + std::string(c.uid) + "/notifications"), c.paid ? 1u : 0u) << c.uid;
  }
}

TEST_F(Wellbeing, AnAlreadyCreditedCheckinStaysSilent) {
  // As the demo seed leaves it: the credit's ledger entry exists, the balance includes it.
  person("seeded", 80);
  ASSERT_TRUE(admin().set(std::string("orgs/o1/users/seeded/ledger/checkin-") + kWeek,
                          {{"type", str("earn")}, {"source", str("checkin")}, {"amount", num(80)}}).ok());
  fs::Map c = checkin("seeded", kWeek, "working", 4);
  std::string id = std::string("seeded_") + kWeek;
  // The trigger run once, and again (delivered at least once): the notice comes only with a
  // credit, and there is none to make.
  for (int run = 0; run < 2; ++run) {
    ASSERT_TRUE(reward_checkin(admin(), "o1", id, c, clock_->now(), {}).ok());
    EXPECT_EQ(balance("seeded"), 80);
    EXPECT_EQ(count("orgs/o1/users/seeded/notifications"), 0u);
  }
}

TEST(RewardSettings, AmountsComeFromTheEnvironment) {
  setenv("KELVARI_CHECKIN_REWARD_WORKING", "120", 1);
  setenv("KELVARI_CHECKIN_REWARD_ABSENCE", "-3", 1);  // refused: keeps the default
  WellbeingSettings s = wellbeing_settings_from_environment();
  unsetenv("KELVARI_CHECKIN_REWARD_WORKING");
  unsetenv("KELVARI_CHECKIN_REWARD_ABSENCE");
  EXPECT_EQ(s.reward.working, 120);
  EXPECT_EQ(s.reward.absence, 20);
  EXPECT_EQ(wellbeing_settings_from_environment().reward.working, 80);
}

// ---- check-in reminder ----

TEST_F(Wellbeing, ReminderOnMoodDaysAtTenForThoseWithoutACheckinOnce) {
  person("done", 0);
  person("late", 0);
  person("gone", 0, /*active=*/false);
  write_checkin("done", kWeek, "working", 4);
  auto reminders = [&](const std::string& uid) {
    size_t n = 0;
    auto notes = admin().list("orgs/o1/users/" + uid + "/notifications").value();
    for (const auto& d : notes)
      if (d.fields.at("type").as_string() == "checkin_reminder") ++n;
    return n;
  };

  EXPECT_EQ(runtime_->timers().run_due(), 1) << "only the start-up engagement run is due at 09:00";
  EXPECT_EQ(reminders("late"), 0u);
  clock_->set({kMonday0900 + kHour, 0});  // Monday 10:00, a mood day
  runtime_->timers().run_due();
  EXPECT_EQ(reminders("late"), 1u);
  EXPECT_EQ(reminders("done"), 0u);
  EXPECT_EQ(reminders("gone"), 0u);
  auto note = doc(std::string("orgs/o1/users/late/notifications/checkin-reminder-") + kWeek);
  ASSERT_TRUE(note);
  EXPECT_FALSE(note->at("isRead").as_boolean());
  EXPECT_EQ(note->at("createdAt").type(), Value::Type::timestamp);

  clock_->set({kMonday0900 + kDay + kHour, 0});  // Tuesday 10:00: not a mood day
  runtime_->timers().run_due();
  clock_->set({kMonday0900 + 2 * kDay + kHour, 0});  // Wednesday 10:00: mood day, same week
  runtime_->timers().run_due();
  EXPECT_EQ(reminders("late"), 1u) << "once per week";
  clock_->set({kMonday0900 + 7 * kDay + kHour, 0});  // next Monday
  runtime_->timers().run_due();
  EXPECT_EQ(reminders("late"), 2u);
  EXPECT_EQ(reminders("done"), 1u) << "a new week without a check-in";
}

TEST(MoodDays, NormalisedAsTheDashboardReadsThem) {
  struct Case {
    Value input;
    std::vector<int> expect;
  };
  const Case cases[] = {
      {Value::array({num(7), num(1), num(1), str("x"), num(9)}), {1, 7}},
      {Value::array({}), {1, 2, 3, 4, 5}},
      {str("1,2"), {1, 2, 3, 4, 5}},
      {Value::array({Value::number(2.0), Value::number(2.5), num(0)}), {2}},
  };
  for (const auto& c : cases) EXPECT_EQ(normalise_mood_days(&c.input), c.expect);
  EXPECT_EQ(normalise_mood_days(nullptr), (std::vector<int>{1, 2, 3, 4, 5}));
}

// ---- engagement ----

// `weeks` working check-ins (score each) in the current and previous weeks, plus actions on
// `days_30` distinct days of which `days_7` are in the last week.
EngagementInputs activity(fs::Timestamp now, int weeks, double score, int days_30, int days_7, const char* status = "working") {
  EngagementInputs in;
  IsoWeek current = local_week_of(now);
  for (int i = 0; i < weeks; ++i) {
    CheckinFact f{week_key_before(current, i), status, std::nullopt, std::nullopt};
    if (std::string(status) == "working") f.score = score;
    in.checkins.push_back(f);
  }
  for (int d = 0; d < days_30; ++d) {
    std::int64_t back = d < days_7 ? d : 7 + (d - days_7);
    in.actions.push_back({fs::Timestamp{now.seconds - back * kDay - 60, 0}, "gift"});
  }
  return in;
}

TEST(Engagement, FormulaLevelsAndCaps) {
  fs::Timestamp now{kMonday0900 + 3 * kHour, 0};
  struct Case {
    const char* what;
    EngagementInputs in;
    double score;
    const char* level;
    const char* gate;  // "" = none
  };
  const Case cases[] = {
      {"nothing", {}, 0, "starter", ""},
      {"4 absences, 4 active days", activity(now, 4, 0, 4, 1, "sick"), 27, "explorer", ""},
      {"8 weeks at 3, 8 active days", activity(now, 8, 3, 8, 1), 66.5, "consistent", ""},
      {"more than 8 weeks count as 8", activity(now, 12, 5, 8, 1), 79, "driver", ""},
      {"top marks, 3 of the last 7 days", activity(now, 8, 5, 20, 3), 89, "driver", "driver_gate"},
      {"top marks, 6 of 7, 19 of 30", activity(now, 8, 5, 19, 6), 95, "leader", "max_gate"},
      {"top marks, 7 of 7", activity(now, 8, 5, 20, 7), 100, "leader", ""},
  };
  for (const auto& c : cases) {
    EngagementResult r = compute_engagement(c.in, now);
    EXPECT_DOUBLE_EQ(r.score, c.score) << c.what;
    EXPECT_EQ(r.level, c.level) << c.what;
    EXPECT_EQ(r.gate.value_or(""), c.gate) << c.what;
  }
  // Leader needs 90 and up; the other bounds as the pulse page shows them.
  const std::pair<double, const char*> bounds[] = {{19.9, "starter"}, {20, "explorer"}, {59.9, "engaged"},
                                                   {60, "consistent"}, {75, "driver"}, {89.9, "driver"}, {90, "leader"}};
  for (const auto& [score, level] : bounds) EXPECT_EQ(level_for(score), level) << score;
}

TEST_F(Wellbeing, SnapshotFollowsCheckinsAndKeepsYesterdaysScore) {
  person("u1", 0);
  person("idle", 0);
  // Two earlier weeks, then the nightly job of Monday 03:00 (clock moved there).
  ASSERT_TRUE(admin().set("orgs/o1/checkins/u1_2026-W50", checkin("u1", "2026-W50", "working", 4)).ok());
  ASSERT_TRUE(admin().set("orgs/o1/checkins/u1_2026-W49", checkin("u1", "2026-W49", "working", 4)).ok());
  runtime_->triggers().wait_idle();
  auto first = doc("orgs/o1/users/u1/engagement/current").value();
  // 2/8 weeks → 10, mood (4-1)/4 → 18.75, 1 active day → 1.75.
  EXPECT_DOUBLE_EQ(first.at("moodScore").as_double(), 30.5);
  EXPECT_EQ(first.at("level").as_string(), "explorer");
  EXPECT_TRUE(first.at("regularityGate").is_null());
  EXPECT_EQ(first.at("recentActions").as_array().size(), 2u);
  EXPECT_EQ(first.at("recentActions").as_array()[0].as_map().at("at").type(), Value::Type::timestamp);
  EXPECT_FALSE(doc("orgs/o1/users/idle/engagement/current")) << "no activity, no first snapshot";

  // This week's check-in an hour later, the same day: the score rises, "yesterday" stays.
  double before = first.at("previousScore").as_double();
  clock_->advance(std::chrono::hours(1));
  write_checkin("u1", kWeek, "working", 5);
  auto live = doc("orgs/o1/users/u1/engagement/current").value();
  EXPECT_GT(live.at("moodScore").as_double(), 30.5);
  EXPECT_DOUBLE_EQ(live.at("previousScore").as_double(), before);
  EXPECT_EQ(balance("u1"), 2 * 80) << "W50 and W51 pay; W49, written two weeks later, does not";

  // Tuesday 03:00: the nightly run takes Monday's last score as yesterday's.
  clock_->set({kMonday0900 + kDay - 6 * kHour, 0});
  runtime_->timers().run_due();
  auto next_day = doc("orgs/o1/users/u1/engagement/current").value();
  EXPECT_DOUBLE_EQ(next_day.at("previousScore").as_double(), live.at("moodScore").as_double());
  EXPECT_EQ(next_day.at("computedAt").as_timestamp(), clock_->now());
}

TEST_F(Wellbeing, StartUpRunFillsOnlyMissingSnapshots) {
  person("seeded", 0);
  person("has", 0);
  ASSERT_TRUE(admin().set("orgs/o1/checkins/seeded_2026-W50", checkin("seeded", "2026-W50", "working", 3)).ok());
  ASSERT_TRUE(admin().set("orgs/o1/users/has/engagement/current", {{"moodScore", Value::number(42)}}).ok());
  runtime_->triggers().wait_idle();  // the check-in's own recomputation, removed again below
  ASSERT_TRUE(admin().remove("orgs/o1/users/seeded/engagement/current").ok());
  EngagementRun run = run_engagement(admin(), /*only_if_missing=*/true);
  EXPECT_EQ(run.written, 1);
  EXPECT_TRUE(doc("orgs/o1/users/seeded/engagement/current"));
  EXPECT_DOUBLE_EQ(doc("orgs/o1/users/has/engagement/current")->at("moodScore").as_double(), 42);
}

// ---- calendar ----

TEST(Calendar, WeekKeysAndLocalTimes) {
  const std::tuple<int, int, int, const char*> weeks[] = {
      {2021, 1, 1, "2020-W53"}, {2024, 12, 31, "2025-W01"}, {2026, 12, 20, "2026-W51"}, {2026, 12, 14, "2026-W51"}};
  for (const auto& [y, m, d, key] : weeks) EXPECT_EQ(iso_week_of(y, m, d).key, key);
  EXPECT_EQ(week_key_before(iso_week_of(2021, 1, 4), 1), "2020-W53");
  // 10:00 local is 09:00 UTC in winter; asked at 10:00 sharp, the next one is tomorrow's.
  EXPECT_EQ(next_local_time({kMonday0900, 0}, 10, 0).seconds, kMonday0900 + kHour);
  EXPECT_EQ(next_local_time({kMonday0900 + kHour, 0}, 10, 0).seconds, kMonday0900 + kHour + kDay);
  // Across the spring change (29 March 2026): 03:00 summer time is 01:00 UTC.
  EXPECT_EQ(next_local_time({1774666800, 0}, 3, 0).seconds, 1774746000);
}

}  // namespace
}  // namespace kelvari::logic
