#pragma once
// Calendar arithmetic the well-being features share: the ISO week key every reader and writer
// of check-ins computes, and the machine's local time of day that nightly and morning jobs
// follow (the desktop's own time zone, from TZ like any local program).
#include <chrono>
#include <optional>
#include <string>

#include "core/timestamp.h"

namespace kelvari::logic {

struct LocalDate {
  int year = 0, month = 0, day = 0;
  int iso_weekday = 0;  // Monday 1 … Sunday 7
  int hour = 0, minute = 0;
};

// The local calendar date and time of day of `t`.
LocalDate local_date_of(fs::Timestamp t);

struct IsoWeek {
  int year = 0;   // ISO week-numbering year
  int week = 0;   // 1..53
  std::chrono::sys_days week_start{};  // Monday 00:00 UTC
  std::string key;  // "YYYY-Www"
};

// ISO-8601 week of a calendar date (the arithmetic on whole UTC days).
IsoWeek iso_week_of(int year, int month, int day);
// The week of the UTC calendar date of `t`.
IsoWeek utc_week_of(fs::Timestamp t);
// The week of the local calendar date of `t`: what the check-in page writes at that moment.
IsoWeek local_week_of(fs::Timestamp t);
// The week key `weeks` weeks before `week` (0 = itself; negative: after).
std::string week_key_before(const IsoWeek& week, int weeks);
// The week a key "YYYY-Www" names; nullopt for another shape or a week the year does not have.
std::optional<IsoWeek> iso_week_from_key(const std::string& key);

// The first moment strictly after `after` at which the local clock reads hour:minute.
fs::Timestamp next_local_time(fs::Timestamp after, int hour, int minute);

}  // namespace kelvari::logic
