#pragma once
// `resendInvitation`: an active member reminds a colleague who has not joined yet. The reminder
// is recorded on the invitation ({`at`, `byUid`} in `manualRemindersSent`), an expired
// invitation is renewed for 7 days, and a plain-text mail goes to the outbox. A caller reminds
// one invitation at most once in 24 hours, and an invitation gets at most 3 reminders in 24 hours.
#include <chrono>
#include <cstddef>

#include "functions/runtime.h"

namespace kelvari::logic {

inline constexpr std::size_t kMaxReminderMessage = 280;  // code points
inline constexpr int kMaxRemindersPerDay = 3;
inline constexpr std::chrono::hours kInvitationValidity{7 * 24};

void register_invitations(functions::Runtime& runtime);

}  // namespace kelvari::logic
