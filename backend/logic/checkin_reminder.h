#pragma once
// The check-in reminder: on each of an organisation's mood days (`settings.moodDays`, Monday 1
// … Sunday 7, default Monday to Friday) at 10:00 local time, every active member without this
// week's check-in gets a "checkin_reminder" notification, at most once per week
// (notification id "checkin-reminder-{weekKey}").
#include <vector>

#include "core/value.h"
#include "functions/runtime.h"

namespace kelvari::logic {

// The organisation's mood days as the dashboard reads them: integers 1..7, without
// duplicates, sorted; [1, 2, 3, 4, 5] when the list is missing, not a list or empty after that.
std::vector<int> normalise_mood_days(const fs::Value* mood_days);

struct ReminderRun {
  int organisations = 0, reminded = 0, failed = 0;
};
// Sends the reminders due at the runtime clock's current local day (for organisations whose
// mood days include it). Safe to run again: a member is reminded once per week.
ReminderRun send_checkin_reminders(functions::Admin& admin);

struct ReminderSchedule {
  int hour = 10, minute = 0;
};
void register_checkin_reminder(functions::Runtime& runtime, ReminderSchedule schedule = {});

}  // namespace kelvari::logic
