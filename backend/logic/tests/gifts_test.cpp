// Gift settling on a real store: refusals, completion, idempotence through replays and
// retries, the daily limit, and concurrent gifts that must conserve the coins.
#include <ctime>
#include <thread>

#include "logic/coin_movements.h"
#include "logic/gifts.h"
#include "runtime_fixture.h"

namespace kelvari::logic {
namespace {

using functions::flag;
using functions::num;
using functions::str;
using fs::Value;

// Monday 14 December 2026 10:00 in Paris.
constexpr std::int64_t kMonday1000 = 1797238800;

// Gifts are settled here by the trigger, by direct calls to process_gift or settle_gift, or by
// both at once, all on one store and one test clock. A test writes the organisation and its
// members first, then the gifts, because settling reads the settings, balances and active flags
// already stored.
class Gifts : public testing::RuntimeFixture {
 protected:
  // The gift handlers are registered before the triggers start, so each gift a test creates finds
  // them in place.
  Gifts() : RuntimeFixture({kMonday1000, 0}) {
    register_gifts(*runtime_);
    runtime_->triggers().start();
  }

  // Without per_day the maxGiftsPerDay key is left out altogether, not set to zero. A failed
  // ASSERT in this helper returns from the helper only, and the test goes on.
  void org(std::optional<std::int64_t> per_day = std::nullopt) {
    fs::Map settings = {{"giftMin", num(1)}, {"giftMax", num(100)}};
    if (per_day) settings["maxGiftsPerDay"] = num(*per_day);
    ASSERT_TRUE(admin().set("orgs/o1", {{"name", str("O1")}, {"ruvirodoSettings", Value::map(settings)}}).ok());
  }
  // Only u2 gets a nickname. The others store an empty one, which makes settling fall back to
  // displayName. The coins are written straight to the balance with no ledger entry, so a ledger
  // sum has to start from this figure.
  void person(const std::string& uid, std::int64_t coins, bool active = true) {
    ASSERT_TRUE(admin().set("orgs/o1/users/" + uid, {{"displayName", str("Nom " + uid)}, {"pseudo", str(uid == "u2" ? "lea" : "")},
                                                     {"photoURL", str("https://p/" + uid)}, {"ruviRodos", num(coins)},
                                                     {"isActive", flag(active)}}).ok());
  }
  // Builds a whole pending gift, dated by the test clock. Nothing is checked here, so a test can
  // ask for a zero amount or a message that is too long and leave the refusal to settling.
  fs::Map request(const std::string& from, const std::string& to, std::int64_t amount, std::string message = "Merci !") {
    return {{"orgId", str("o1")}, {"senderUid", str(from)}, {"receiverUid", str(to)}, {"amount", num(amount)},
            {"message", str(std::move(message))}, {"isPublic", flag(true)}, {"status", str("pending")},
            {"thanked", flag(false)}, {"thankMessage", Value::null()}, {"thankedAt", Value::null()},
            {"isRead", flag(false)}, {"readAt", Value::null()}, {"createdAt", functions::time_value(clock_->now())}};
  }
  // Writes the gift as a member would and lets the trigger settle it.
  void give(const std::string& id, const fs::Map& gift) {
    ASSERT_TRUE(admin().create("orgs/o1/gifts/" + id, gift).ok());
    // Waiting for the triggers makes give synchronous: once it returns the gift is settled, and
    // the test can read status and balances without a race.
    runtime_->triggers().wait_idle();
  }
  std::int64_t balance(const std::string& uid) { return balance_of(admin(), "o1", uid).value(); }
  // The document is dereferenced unchecked, so the id must be that of a gift already written.
  std::string status(const std::string& id) { return functions::string_field(*doc("orgs/o1/gifts/" + id), "status"); }
};

// One gift of 15 followed through everything it writes: 130 - 15 leaves 115, 10 + 15 gives 25.
TEST_F(Gifts, CompletedGiftMovesCoinsAndTellsTheReceiver) {
  org();
  person("u1", 130);
  person("u2", 10);
  give("g1", request("u1", "u2", 15, "Bravo pour la démo"));

  auto g = doc("orgs/o1/gifts/g1").value();
  EXPECT_EQ(g.at("status").as_string(), "completed");
  EXPECT_EQ(g.at("senderName").as_string(), "Nom u1") << "no nickname: the full name";
  EXPECT_EQ(g.at("receiverName").as_string(), "lea") << "the nickname first";
  EXPECT_EQ(g.at("receiverPhotoURL").as_string(), "https://p/u2");
  EXPECT_EQ(g.at("completedAt").type(), Value::Type::timestamp);
  EXPECT_EQ(balance("u1"), 115);
  EXPECT_EQ(balance("u2"), 25);
  // Both ledger entries carry the id gift-g1, one under each member. An id derived from the gift
  // gives a second run the same place to look or write.
  auto out = doc("orgs/o1/users/u1/ledger/gift-g1").value();
  auto in = doc("orgs/o1/users/u2/ledger/gift-g1").value();
  EXPECT_EQ(out.at("type").as_string(), "transfer_out");
  EXPECT_EQ(in.at("type").as_string(), "transfer_in");
  EXPECT_EQ(in.at("source").as_string(), "gift");
  EXPECT_EQ(in.at("amount").as_integer(), 15);
  auto celebration = doc("orgs/o1/wallets/u2").value().at("pendingCelebration").as_map();
  EXPECT_EQ(celebration.at("amount").as_integer(), 15);
  EXPECT_EQ(celebration.at("sources").as_array().at(0).as_string(), "gift");
  auto note = doc("orgs/o1/users/u2/notifications/gift-received-g1").value();
  EXPECT_EQ(note.at("type").as_string(), "gift_received");
  EXPECT_EQ(note.at("title").as_string(), "Nom u1 t'a offert 15 ɱ");
  EXPECT_EQ(note.at("body").as_string(), "Bravo pour la démo");
  // The sender's daily counter is a document named after the date, and it holds both the number of
  // gifts and their sum.
  auto day = doc("orgs/o1/users/u1/coinEvents/gifts-2026-12-14").value();
  EXPECT_EQ(day.at("count").as_integer(), 1);
  EXPECT_EQ(day.at("amount").as_integer(), 15);
  // A completed gift notifies the receiver alone. The sender hears only of refusals.
  EXPECT_EQ(count("orgs/o1/users/u1/notifications"), 0u);
}

// Each row breaks one rule and keeps the other values acceptable, so the code it expects can come
// from that rule alone.
TEST_F(Gifts, RefusalsMoveNothingAndTellTheSender) {
  struct Row {
    const char* what;
    std::int64_t sender_coins;
    bool sender_active, receiver_exists, receiver_active;
    std::string to;
    std::int64_t amount;
    std::size_t message_length;
    const char* code;
    const char* reason;
  };
  // The 500 coins in the giftMax row cover the 101 asked for, which rules out a balance refusal.
  // Zero is below giftMin as well, yet it must answer invalid_gift and not amount_out_of_range.
  const Row rows[] = {
      {"balance too low", 10, true, true, true, "r", 11, 5, "insufficient_balance", "Solde insuffisant"},
      {"inactive sender", 100, false, true, true, "r", 5, 5, "sender_inactive", "Ton compte n'est pas actif."},
      {"inactive receiver", 100, true, true, false, "r", 5, 5, "receiver_inactive", "Ce collègue n'est pas (ou plus) actif."},
      {"missing receiver", 100, true, false, false, "r", 5, 5, "receiver_inactive", "Ce collègue n'est pas (ou plus) actif."},
      {"above giftMax", 500, true, true, true, "r", 101, 5, "amount_out_of_range", "Le montant doit être compris entre 1 et 100 ɱ."},
      {"zero", 100, true, true, true, "r", 0, 5, "invalid_gift", "Ce gift n'est pas valide."},
      {"to oneself", 100, true, true, true, "s", 5, 5, "invalid_gift", "Ce gift n'est pas valide."},
      {"501 characters", 100, true, true, true, "r", 5, 501, "invalid_gift", "Ce gift n'est pas valide."},
  };
  org();
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The three names are initialised in order and n grows only in the last one, so they share a
    // number: the second row uses s1, r1 and g1. Fresh members for each row keep balances and
    // counters from leaking into the next.
    std::string s = "s" + std::to_string(n), r = "r" + std::to_string(n), id = "g" + std::to_string(n++);
    person(s, row.sender_coins, row.sender_active);
    if (row.receiver_exists) person(r, 7, row.receiver_active);
    // In the table "s" stands for the sender itself, and other values select this row's receiver.
    give(id, request(s, row.to == "s" ? s : r, row.amount, std::string(row.message_length, 'a')));

    auto g = doc("orgs/o1/gifts/" + id).value();
    EXPECT_EQ(g.at("status").as_string(), "refused");
    EXPECT_EQ(g.at("refusalCode").as_string(), row.code);
    EXPECT_EQ(g.at("refusalReason").as_string(), row.reason);
    EXPECT_EQ(balance(s), row.sender_coins);
    // A missing receiver was never written, so there is no balance to compare.
    if (row.receiver_exists) EXPECT_EQ(balance(r), 7);
    EXPECT_EQ(count("orgs/o1/users/" + s + "/ledger"), 0u);
    auto note = doc("orgs/o1/users/" + s + "/notifications/gift-refused-" + id);
    // The note is dereferenced just below, so its absence has to end the test here.
    ASSERT_TRUE(note);
    EXPECT_EQ(note->at("type").as_string(), "gift_refused");
    EXPECT_NE(note->at("body").as_string().find(row.reason), std::string::npos);
  }
}

// give already pays once, 50 - 20 = 30. The later runs must leave balances, ledgers, notifications
// and the daily counter as that first run left them.
TEST_F(Gifts, RunTwicePaysOnce) {
  org();
  person("u1", 50);
  person("u2", 0);
  give("g1", request("u1", "u2", 20));
  // The trigger delivered again, a retry after a lost answer, a replay at start.
  ASSERT_TRUE(process_gift(admin(), "o1", "g1").ok());
  ASSERT_TRUE(process_gift(admin(), "o1", "g1").ok());
  // settle_gift reports its outcome, which shows that the extra run found nothing to do, beyond
  // merely not failing.
  auto again = settle_gift(admin(), "o1", "g1");
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->outcome, GiftOutcome::untouched);
  EXPECT_EQ(balance("u1"), 30);
  EXPECT_EQ(balance("u2"), 20);
  EXPECT_EQ(count("orgs/o1/users/u1/ledger"), 1u);
  EXPECT_EQ(count("orgs/o1/users/u2/ledger"), 1u);
  EXPECT_EQ(count("orgs/o1/users/u2/notifications"), 1u);
  // A replay must not use up the daily allowance either.
  EXPECT_EQ(doc("orgs/o1/users/u1/coinEvents/gifts-2026-12-14")->at("count").as_integer(), 1);
}

// Five gifts of 1 pass and the sixth is refused, so 100 falls to 95 and no further.
TEST_F(Gifts, SixthGiftOfTheDayIsRefused) {
  org(5);
  person("u1", 100);
  person("u2", 0);
  // give waits for each gift to settle, which fixes the order and makes g6 the one over the limit.
  for (int i = 1; i <= 6; ++i) give("g" + std::to_string(i), request("u1", "u2", 1));
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(status("g" + std::to_string(i)), "completed") << i;
  EXPECT_EQ(status("g6"), "refused");
  EXPECT_EQ(doc("orgs/o1/gifts/g6")->at("refusalCode").as_string(), "daily_limit");
  EXPECT_EQ(balance("u1"), 95);

  // From 10:00, 14 hours lead exactly to midnight in Paris, while it is still 23:00 on the 14th in
  // UTC. A counter kept by UTC day would refuse g7.
  clock_->advance(std::chrono::hours(14));  // Tuesday, local midnight passed
  give("g7", request("u1", "u2", 1));
  EXPECT_EQ(status("g7"), "completed") << "a new day";
}

TEST_F(Gifts, NoLimitByDefault) {
  // The organisation is written without any ruvirodoSettings, so the defaults apply.
  ASSERT_TRUE(admin().set("orgs/o1", {{"name", str("O1")}}).ok());
  person("u1", 100);
  person("u2", 0);
  for (int i = 1; i <= 8; ++i) give("g" + std::to_string(i), request("u1", "u2", 1));
  EXPECT_EQ(balance("u2"), 8);
  give("big", request("u1", "u2", 101));
  EXPECT_EQ(status("big"), "refused") << "giftMax defaults to 100";
}

// Twenty people with 40 coins each make 800 in total. Each tries to send 7 + 8 + ... + 16 = 115,
// more than the starting balance, so gifts compete for the same coins while others arrive.
TEST_F(Gifts, ConcurrentGiftsConserveTheTotal) {
  org();
  constexpr int kPeople = 20, kGiftsEach = 10;
  for (int p = 0; p < kPeople; ++p) person("p" + std::to_string(p), 40);
  const std::int64_t total = 40 * kPeople;

  // Every sender writes its gifts at once; each gift is also settled by two other workers, as
  // if the trigger ran again while the first run was in flight.
  std::vector<std::thread> workers;
  for (int p = 0; p < kPeople; ++p) {
    // p is captured by value because the loop changes it while the threads run. The rest is
    // captured by reference and stays valid since the threads are joined in this scope.
    workers.emplace_back([&, p] {
      for (int i = 0; i < kGiftsEach; ++i) {
        std::string id = "g" + std::to_string(p) + "-" + std::to_string(i);
        // The offset runs from 1 to 10 among 20 people, so nobody sends to themselves: p19 starts
        // with p0 and ends with p9.
        std::string to = "p" + std::to_string((p + 1 + i) % kPeople);
        EXPECT_TRUE(admin().create("orgs/o1/gifts/" + id, request("p" + std::to_string(p), to, 7 + i)).ok());
        EXPECT_TRUE(process_gift(admin(), "o1", id).ok());
        EXPECT_TRUE(process_gift(admin(), "o1", id).ok());
      }
    });
  }
  for (auto& w : workers) w.join();
  // Joining covers the direct calls only. The triggers may still be working on the last gifts, and
  // reading balances before they are idle would be a race.
  runtime_->triggers().wait_idle();

  std::int64_t sum = 0;
  for (int p = 0; p < kPeople; ++p) {
    std::string uid = "p" + std::to_string(p);
    std::int64_t b = balance(uid);
    EXPECT_GE(b, 0) << uid;
    sum += b;
    // The balance is what the ledger says.
    std::int64_t from_ledger = 40;
    auto ledger = admin().list("orgs/o1/users/" + uid + "/ledger");
    for (const auto& e : ledger.value()) {
      std::int64_t a = e.fields.at("amount").as_integer();
      // Incoming transfers add and the other entries subtract, starting from the 40 coins given
      // without an entry. A balance changed without its ledger entry, or the reverse, shows up
      // here even if the total is right.
      from_ledger += functions::string_field(e.fields, "type") == "transfer_in" ? a : -a;
    }
    EXPECT_EQ(b, from_ledger) << uid;
  }
  EXPECT_EQ(sum, total);
  int completed = 0;
  auto gifts = admin().list("orgs/o1/gifts");
  ASSERT_EQ(gifts.value().size(), static_cast<size_t>(kPeople * kGiftsEach));
  for (const auto& g : gifts.value()) {
    std::string s = functions::string_field(g.fields, "status");
    // No gift may stay pending once all workers are done.
    EXPECT_TRUE(s == "completed" || s == "refused") << g.path.str();
    std::string id = g.path.segments().back();
    bool paid_out = doc("orgs/o1/users/" + functions::string_field(g.fields, "senderUid") + "/ledger/gift-" + id).has_value();
    bool paid_in = doc("orgs/o1/users/" + functions::string_field(g.fields, "receiverUid") + "/ledger/gift-" + id).has_value();
    // The two ledger entries exist exactly when the gift is completed. Either one alone would mean
    // a half-made transfer.
    EXPECT_EQ(paid_out, s == "completed") << id;
    EXPECT_EQ(paid_in, s == "completed") << id;
    completed += s == "completed";
  }
  // If every gift were refused the total would be conserved trivially, so at least one must have
  // gone through.
  EXPECT_GT(completed, 0);
}

}  // namespace
}  // namespace kelvari::logic
