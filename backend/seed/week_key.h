// ISO-8601 week of a calendar date, the identifier every writer and reader of check-ins and
// weekly statistics shares ("2025-W03"). The arithmetic is done on whole UTC days.
#pragma once

#include <chrono>
#include <string>

namespace kelvari::seed {

struct IsoWeek {
  int year = 0;                        // ISO week-numbering year
  int week = 0;                        // 1..53
  std::chrono::sys_days week_start{};  // Monday of that week (00:00 UTC)
  std::string key;                     // "YYYY-Www"
};

IsoWeek iso_week_of(std::chrono::sys_days day);

// True when `key` has the shape "YYYY-Www" with 1 <= ww <= the number of weeks of that year.
bool is_valid_week_key(const std::string& key);

}  // namespace kelvari::seed
