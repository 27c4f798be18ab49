/*
 * Turns a UTC day into its ISO week and checks week keys of that form. The check asks iso_week_of
 * how many weeks a year has, so both follow one calendar rule.
 */
#include "week_key.h"

#include <cstdio>

namespace kelvari::seed {

using namespace std::chrono;

IsoWeek iso_week_of(sys_days day) {
  // ISO weekday: Monday 1 … Sunday 7.
  const unsigned iso_weekday = weekday{day}.iso_encoding();
  // A week belongs to the year that holds its Thursday. Friday 2027-01-01 has weekday 5, so its
  // Thursday is 2026-12-31, 364 days after 1 January: 364 / 7 + 1 gives "2026-W53".
  const sys_days thursday = day + days{4 - static_cast<int>(iso_weekday)};
  const int iso_year = static_cast<int>(year_month_day{thursday}.year());
  const sys_days jan1 = sys_days{year{iso_year} / January / 1};
  const int week = static_cast<int>((thursday - jan1).count()) / 7 + 1;

  IsoWeek out;
  out.year = iso_year;
  out.week = week;
  out.week_start = day - days{iso_weekday - 1};
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-W%02d", iso_year, week);
  out.key = buf;
  return out;
}

bool is_valid_week_key(const std::string& key) {
  if (key.size() != 8 || key[4] != '-' || key[5] != 'W') return false;
  for (size_t i : {0u, 1u, 2u, 3u, 6u, 7u})
    if (key[i] < '0' || key[i] > '9') return false;
  const int y = std::stoi(key.substr(0, 4));
  const int w = std::stoi(key.substr(6, 2));
  if (w < 1) return false;
  // 28 December always lies in the last ISO week of its year.
  const int weeks_in_year = iso_week_of(sys_days{year{y} / December / 28}).week;
  return w <= weeks_in_year;
}

}  // namespace kelvari::seed
