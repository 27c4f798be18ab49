#pragma once
// Gifts between colleagues: a member writes orgs/{orgId}/gifts/{giftId} "pending"; one
// transaction re-reads it and either moves the coins (transfer `gift-{giftId}`, both balances in
// one commit) and completes it with the two names and photos, or refuses it ("refused",
// `refusalCode`, `refusalReason`) without moving anything. The receiver is told
// ("gift_received"), or the sender ("gift_refused").
#include <cstdint>
#include <string>

#include "core/result.h"
#include "functions/runtime.h"

namespace kelvari::logic {

// The organisation's `ruvirodoSettings` limits; missing or malformed values keep the defaults.
struct GiftLimits {
  std::int64_t min = 1;
  std::int64_t max = 100;
  std::int64_t per_day = 0;  // gifts a sender may complete per local day; 0 = no limit
};
GiftLimits gift_limits_of(const fs::Map& organisation);

inline constexpr std::size_t kMaxGiftMessage = 500;  // code points

enum class GiftOutcome {
  untouched,  // missing, or no longer pending (settled before)
  completed,
  refused,
};

struct GiftSettlement {
  GiftOutcome outcome = GiftOutcome::untouched;
  std::string refusal_code;    // when refused
  std::string refusal_reason;  // the French text kept on the gift and told to the sender
};

// Settles one pending gift in one transaction. Idempotent: a gift no longer pending is left as
// it is (outcome `untouched`).
Result<GiftSettlement> settle_gift(functions::Admin& admin, const std::string& org_id, const std::string& gift_id);

// settle_gift as the trigger runs it. The outcome's notification (the receiver's of a completed
// gift, the sender's of a refused one) is written in the settling commit itself, so a gift is
// never settled without it, nor told twice.
Status process_gift(functions::Admin& admin, const std::string& org_id, const std::string& gift_id);

void register_gifts(functions::Runtime& runtime);

}  // namespace kelvari::logic
