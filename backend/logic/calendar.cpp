#include "logic/calendar.h"

#include <ctime>
#include <cstdio>

namespace kelvari::logic {

namespace {

using std::chrono::days;
using std::chrono::sys_days;

IsoWeek iso_week_of_day(sys_days day) {
  std::chrono::weekday wd{day};
  int d = wd.iso_encoding();  // Monday 1 … Sunday 7
  sys_days thursday = day + days(4 - d);
  std::chrono::year_month_day thu{thursday};
  int iso_year = static_cast<int>(thu.year());
  sys_days jan1 = sys_days{std::chrono::year{iso_year} / std::chrono::January / 1};
  int week = static_cast<int>((thursday - jan1).count() / 7) + 1;
  IsoWeek w;
  w.year = iso_year;
  w.week = week;
  w.week_start = day - days(d - 1);
  char key[16];
  std::snprintf(key, sizeof key, "%04d-W%02d", iso_year, week);
  w.key = key;
  return w;
}

}  // namespace

LocalDate local_date_of(fs::Timestamp t) {
  std::time_t secs = static_cast<std::time_t>(t.seconds);
  std::tm tm{};
  localtime_r(&secs, &tm);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_wday == 0 ? 7 : tm.tm_wday, tm.tm_hour, tm.tm_min};
}

IsoWeek iso_week_of(int year, int month, int day) {
  return iso_week_of_day(sys_days{std::chrono::year{year} / std::chrono::month{static_cast<unsigned>(month)} /
                                  std::chrono::day{static_cast<unsigned>(day)}});
}

IsoWeek utc_week_of(fs::Timestamp t) {
  return iso_week_of_day(std::chrono::floor<days>(std::chrono::sys_seconds{std::chrono::seconds{t.seconds}}));
}

IsoWeek local_week_of(fs::Timestamp t) {
  LocalDate d = local_date_of(t);
  return iso_week_of(d.year, d.month, d.day);
}

std::string week_key_before(const IsoWeek& week, int weeks) {
  return iso_week_of_day(week.week_start - days(7 * weeks)).key;
}

std::optional<IsoWeek> iso_week_from_key(const std::string& key) {
  if (key.size() != 8 || key[4] != '-' || key[5] != 'W') return std::nullopt;
  for (int i : {0, 1, 2, 3, 6, 7})
    if (key[i] < '0' || key[i] > '9') return std::nullopt;
  int year = std::stoi(key.substr(0, 4)), week = std::stoi(key.substr(6, 2));
  if (week < 1) return std::nullopt;
  sys_days jan4{std::chrono::year{year} / std::chrono::January / 4};
  sys_days monday = jan4 - days(std::chrono::weekday{jan4}.iso_encoding() - 1) + days(7 * (week - 1));
  IsoWeek w = iso_week_of_day(monday);
  if (w.key != key) return std::nullopt;  // week 53 of a year that has 52
  return w;
}

fs::Timestamp next_local_time(fs::Timestamp after, int hour, int minute) {
  std::time_t secs = static_cast<std::time_t>(after.seconds);
  std::tm tm{};
  localtime_r(&secs, &tm);
  for (int extra_days = 0; extra_days < 3; ++extra_days) {
    std::tm candidate = tm;
    candidate.tm_mday += extra_days;
    candidate.tm_hour = hour;
    candidate.tm_min = minute;
    candidate.tm_sec = 0;
    candidate.tm_isdst = -1;  // let the zone decide (summer time)
    std::time_t when = std::mktime(&candidate);
    if (when > secs) return fs::Timestamp{when, 0};
  }
  return fs::Timestamp{secs + 24 * 3600, 0};
}

}  // namespace kelvari::logic
