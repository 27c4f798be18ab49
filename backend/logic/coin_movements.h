#pragma once
// The one place Ruvirodos move. Every credit, debit and transfer changes, in one transaction:
// the profile's `ruviRodos` (orgs/{org}/users/{uid}, the balance every view shows), the
// wallet's `balance` mirror and `pendingCelebration` (orgs/{org}/wallets/{uid}), and a ledger
// entry (orgs/{org}/users/{uid}/ledger/{movementId}).
//
// The movement id is the ledger entry's id: a movement whose entry already exists is not
// applied again, so triggers and retried callables (both run at least once) never pay twice.
// Choose ids that name the cause ("checkin-2026-W51", "gift-<giftId>").
//
// A credit (or the receiving side of a transfer) that announces itself carries its
// notification: it is written in the same commit as the credit, so a crash can never leave
// one without the other, and a movement already applied writes neither again.
//
//   auto r = logic::credit(admin, {.org_id = "demo", .uid = uid, .id = "checkin-" + weekKey,
//                                  .amount = 80, .source = "checkin", .celebrate = true});
//   if (r.ok() && r->applied) ...  // r->balance: the balance after the movement
//
// Balances never go below zero: a debit or transfer larger than the balance is refused with
// FAILED_PRECONDITION "Solde insuffisant" and changes nothing.
#include <cstdint>
#include <optional>
#include <string>

#include "core/result.h"
#include "core/value.h"
#include "functions/admin.h"
#include "functions/notify.h"

namespace kelvari::logic {

struct Movement {
  std::string org_id;
  std::string uid;
  std::string id;            // movement id = ledger entry id
  std::int64_t amount = 0;   // > 0
  std::string source;        // "checkin", "gift", "challenge_entry", ...
  std::string description;   // optional label on the ledger entry
  // Credits only: add the amount to the wallet's pendingCelebration under this source key
  // (the movement's `source` when empty and `celebrate` is set).
  bool celebrate = false;
  std::string celebration_source;
  fs::Map details;           // extra fields kept on the ledger entry (e.g. "checkinId")
  // Credits only: the person's notification, under notification_id, in the same commit.
  std::optional<functions::Notification> notification;
  std::string notification_id;
};

struct Transfer {
  std::string org_id;
  std::string from_uid, to_uid;
  std::string id;            // both ledger entries carry this id
  std::int64_t amount = 0;
  std::string source;
  std::string description;
  bool celebrate = false;    // celebrate on the receiver's wallet
  std::string celebration_source;
  fs::Map details;
  // The receiver's notification, under notification_id, in the same commit.
  std::optional<functions::Notification> notification;
  std::string notification_id;
};

struct MovementResult {
  bool applied = false;       // false: the movement id had already been applied
  std::int64_t balance = 0;   // the (first) person's balance after it
};

inline constexpr const char* kInsufficientBalance = "Solde insuffisant";
inline constexpr std::int64_t kMaxMovement = 1'000'000'000;  // larger amounts are refused

Result<MovementResult> credit(functions::Admin& admin, const Movement& m);
Result<MovementResult> debit(functions::Admin& admin, const Movement& m);
// `balance` of the result is the sender's.
Result<MovementResult> transfer(functions::Admin& admin, const Transfer& t);

// The same inside a caller's transaction, to move coins atomically with other writes (e.g. a
// gift's status). They read before they write: call them before the body's own writes, at
// most one per person per transaction. `now` stamps the ledger entry.
Result<MovementResult> credit_in(functions::Transaction& tx, fs::Timestamp now, const Movement& m);
Result<MovementResult> debit_in(functions::Transaction& tx, fs::Timestamp now, const Movement& m);
Result<MovementResult> transfer_in(functions::Transaction& tx, fs::Timestamp now, const Transfer& t);

// The balance as stored on the profile (0 when missing); NOT_FOUND when the profile is.
Result<std::int64_t> balance_of(functions::Admin& admin, const std::string& org_id, const std::string& uid);

}  // namespace kelvari::logic
