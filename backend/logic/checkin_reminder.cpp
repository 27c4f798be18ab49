#include "logic/checkin_reminder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "functions/notify.h"
#include "logic/calendar.h"

namespace kelvari::logic {

std::vector<int> normalise_mood_days(const fs::Value* mood_days) {
  const std::vector<int> fallback{1, 2, 3, 4, 5};
  if (!mood_days || !mood_days->is_array()) return fallback;
  std::vector<int> days;
  for (const auto& v : mood_days->as_array()) {
    int d = 0;
    if (v.type() == fs::Value::Type::integer) {
      if (v.as_integer() < 1 || v.as_integer() > 7) continue;
      d = static_cast<int>(v.as_integer());
    } else if (v.type() == fs::Value::Type::double_) {
      double x = v.as_double();
      if (!(x >= 1 && x <= 7) || std::floor(x) != x) continue;  // whole numbers only (as the page reads them)
      d = static_cast<int>(x);
    } else {
      continue;
    }
    if (std::find(days.begin(), days.end(), d) == days.end()) days.push_back(d);
  }
  std::sort(days.begin(), days.end());
  return days.empty() ? fallback : days;
}

ReminderRun send_checkin_reminders(functions::Admin& admin) {
  ReminderRun run;
  fs::Timestamp now = admin.server_time();
  LocalDate today = local_date_of(now);
  IsoWeek week = iso_week_of(today.year, today.month, today.day);

  auto orgs = admin.list("orgs");
  if (!orgs.ok()) {
    ++run.failed;
    return run;
  }
  for (const auto& org : orgs.value()) {
    const std::string& org_id = org.path.last();
    const fs::Value* mood_days = nullptr;
    auto settings = org.fields.find("settings");
    if (settings != org.fields.end() && settings->second.is_map()) {
      auto it = settings->second.as_map().find("moodDays");
      if (it != settings->second.as_map().end()) mood_days = &it->second;
    }
    std::vector<int> days = normalise_mood_days(mood_days);
    if (std::find(days.begin(), days.end(), today.iso_weekday) == days.end()) continue;
    ++run.organisations;

    auto members = admin.list("orgs/" + org_id + "/users", std::make_pair(std::string("isActive"), fs::Value::boolean(true)));
    if (!members.ok()) {
      ++run.failed;
      continue;
    }
    for (const auto& member : members.value()) {
      const std::string& uid = member.path.last();
      auto checkin = admin.get("orgs/" + org_id + "/checkins/" + uid + "_" + week.key);
      if (!checkin.ok()) {
        ++run.failed;
        continue;
      }
      if (checkin->has_value()) continue;
      functions::Notification n;
      n.type = "checkin_reminder";
      n.title = "C'est le moment de ton check-in";
      n.body = "Deux minutes pour dire comment se passe ta semaine.";
      auto sent = functions::notify(admin, org_id, uid, n, "checkin-reminder-" + week.key);
      if (!sent.ok()) ++run.failed;
      else ++run.reminded;
    }
  }
  return run;
}

namespace {

void arm_reminder(functions::Runtime& runtime, ReminderSchedule schedule, fs::Timestamp when) {
  runtime.timers().at(when, "checkinReminder", [&runtime, schedule] {
    ReminderRun run = send_checkin_reminders(runtime.admin());
    if (run.failed > 0) std::fprintf(stderr, "[checkin-reminder] %d reminders could not be written\n", run.failed);
    arm_reminder(runtime, schedule, next_local_time(runtime.clock().now(), schedule.hour, schedule.minute));
  });
}

}  // namespace

void register_checkin_reminder(functions::Runtime& runtime, ReminderSchedule schedule) {
  // Started after today's time (the desktop was off at 10:00): remind now, once.
  fs::Timestamp now = runtime.clock().now();
  LocalDate d = local_date_of(now);
  bool past_today = d.hour > schedule.hour || (d.hour == schedule.hour && d.minute >= schedule.minute);
  arm_reminder(runtime, schedule, past_today ? now : next_local_time(now, schedule.hour, schedule.minute));
}

}  // namespace kelvari::logic
