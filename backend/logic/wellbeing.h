#pragma once
// The well-being features on the runtime: the check-in reward, the engagement snapshot and the
// check-in reminder, with their settings.
#include "functions/runtime.h"
#include "logic/checkin_reminder.h"
#include "logic/checkin_reward.h"
#include "logic/engagement.h"

namespace kelvari::logic {

struct WellbeingSettings {
  CheckinRewardSettings reward;
  EngagementSchedule engagement;
  ReminderSchedule reminder;
};

// Defaults, with the reward amounts from KELVARI_CHECKIN_REWARD_WORKING and
// KELVARI_CHECKIN_REWARD_ABSENCE when set to a whole number from 0 to 100000.
WellbeingSettings wellbeing_settings_from_environment();

void register_wellbeing(functions::Runtime& runtime, const WellbeingSettings& settings);
inline void register_wellbeing(functions::Runtime& runtime) { register_wellbeing(runtime, wellbeing_settings_from_environment()); }

}  // namespace kelvari::logic
