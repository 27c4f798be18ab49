#pragma once
// Team gifts ("cagnottes", orgs/{orgId}/teamGifts/{teamGiftId}).
//
// - A new "draft" is activated: its audience becomes `targetUids` (the whole organisation, the
//   members of the chosen services and of their active sub-services, the chosen people; plus
//   the organiser, never the beneficiary; active members only), `targetCount`, the organiser's
//   and the beneficiary's names and photos from their profiles, `status` "active"; the targets
//   but the organiser get "teamgift_created".
// - Timers (re-armed at every start from the active team gifts): 24 h before `deadline` the
//   targets who have not contributed get "teamgift_reminder" (`reminderSent`); at `deadline`
//   the team gift is "closed" (`closedAt`).
// - `contributeToTeamGift` and `sendTeamGift` (callables) run one at a time per team gift, each
//   in one transaction: the payout is exactly the sum committed before it and nothing lands
//   after it. Contention is retried here, never handed to the caller. A repeated call answers
//   success without moving coins again.
// - A thank-you tells the contributors ("teamgift_thanked").
#include <string>

#include "functions/runtime.h"

namespace kelvari::logic {

inline constexpr std::int64_t kMaxContribution = 500;
inline constexpr std::size_t kMaxContributionMessage = 500;  // code points

void register_team_gifts(functions::Runtime& runtime);

}  // namespace kelvari::logic
