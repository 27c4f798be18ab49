/*
 * Converts between Timestamp, microsecond counts and RFC 3339 text with its own calendar
 * arithmetic. Parsing reads the text from left to right with a shared position, then turns the
 * date into a day count and adds the time of day; formatting splits the seconds back into days and
 * time of day and reverses the date step. Times before 1970 have negative seconds while nanos
 * still count forward, so negative remainders are shifted into range.
 */
#include "timestamp.h"

#include <chrono>
#include <cstdio>

namespace kelvari::fs {
namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
  // Counts the year from March so that a leap day comes last; January and February belong to the
  // year before. For 1970-01-01: y = 1969, era = 4, yoe = 369, doy = 306, doe = 135080, and 4 *
  // 146097 + 135080 - 719468 = 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Inverse of days_from_civil, with the same March-based year: mp = 0 is March, and the year is
// raised again for January and February.
void civil_from_days(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
}

bool is_leap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned days_in_month(int64_t y, unsigned m) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && is_leap(y) ? 29 : kDays[m - 1];
}

// Reads exactly `n` digits at `pos`.
bool read_digits(std::string_view s, size_t& pos, size_t n, int64_t& out) {
  // pos moves only on success, but out may already hold some digits after a failure.
  if (pos + n > s.size()) return false;
  out = 0;
  for (size_t i = 0; i < n; ++i) {
    const char c = s[pos + i];
    if (c < '0' || c > '9') return false;
    out = out * 10 + (c - '0');
  }
  pos += n;
  return true;
}

bool expect(std::string_view s, size_t& pos, char c) {
  if (pos >= s.size() || (s[pos] != c && !(c == 'T' && s[pos] == 't'))) return false;
  ++pos;
  return true;
}

}  // namespace

Timestamp Timestamp::from_micros(int64_t micros) {
  int64_t secs = micros / 1'000'000;
  int64_t rem = micros % 1'000'000;
  // C++ division truncates toward zero: -1 gives secs = 0 and rem = -1, which become {-1,
  // 999999000}.
  if (rem < 0) {
    rem += 1'000'000;
    secs -= 1;
  }
  return {secs, static_cast<int32_t>(rem * 1000)};
}

int64_t Timestamp::to_micros() const { return seconds * 1'000'000 + nanos / 1000; }

std::optional<Timestamp> parse_rfc3339(std::string_view s) {
  size_t pos = 0;
  int64_t year, month, day, hour, minute, second;
  if (!read_digits(s, pos, 4, year) || !expect(s, pos, '-') || !read_digits(s, pos, 2, month) ||
      !expect(s, pos, '-') || !read_digits(s, pos, 2, day) || !expect(s, pos, 'T') ||
      !read_digits(s, pos, 2, hour) || !expect(s, pos, ':') || !read_digits(s, pos, 2, minute) ||
      !expect(s, pos, ':') || !read_digits(s, pos, 2, second))
    return std::nullopt;
  // The month is checked before days_in_month uses it as an array index. Second 60 is refused, so
  // leap seconds don't parse.
  if (year < 1 || month < 1 || month > 12 || day < 1 || day > days_in_month(year, static_cast<unsigned>(month)) ||
      hour > 23 || minute > 59 || second > 59)
    return std::nullopt;
  int64_t nanos = 0;
  if (pos < s.size() && s[pos] == '.') {
    ++pos;
    size_t digits = 0;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
      if (++digits > 9) return std::nullopt;
      nanos = nanos * 10 + (s[pos] - '0');
      ++pos;
    }
    if (digits == 0) return std::nullopt;
    // Pads to nine digits: ".5" reads as 5 and becomes 500000000.
    for (size_t i = digits; i < 9; ++i) nanos *= 10;
  }
  int64_t offset_seconds = 0;
  if (pos < s.size() && (s[pos] == 'Z' || s[pos] == 'z')) {
    ++pos;
  } else if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
    const int sign = s[pos] == '+' ? 1 : -1;
    ++pos;
    int64_t oh, om;
    if (!read_digits(s, pos, 2, oh) || !expect(s, pos, ':') || !read_digits(s, pos, 2, om) || oh > 23 || om > 59)
      return std::nullopt;
    offset_seconds = sign * (oh * 3600 + om * 60);
  } else {
    return std::nullopt;
  }
  if (pos != s.size()) return std::nullopt;
  const int64_t days = days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  // Local time minus its offset is UTC: 1970-01-01T01:00:00+01:00 gives 0.
  const int64_t secs = days * 86400 + hour * 3600 + minute * 60 + second - offset_seconds;
  return Timestamp{secs, static_cast<int32_t>(nanos)};
}

std::string format_rfc3339(Timestamp ts, Rfc3339Fraction fraction) {
  int64_t days = ts.seconds / 86400;
  int64_t rem = ts.seconds % 86400;
  // Second -1 becomes day -1 with 86399 left, printed as 1969-12-31T23:59:59.
  if (rem < 0) {
    rem += 86400;
    days -= 1;
  }
  int64_t y;
  unsigned m, d;
  civil_from_days(days, y, m, d);
  // Even the year of an extreme int64 seconds value has at most 12 digits and a sign, so the text
  // fits and n is its real length.
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02d:%02d:%02d", static_cast<long long>(y), m, d,
                        static_cast<int>(rem / 3600), static_cast<int>(rem / 60 % 60), static_cast<int>(rem % 60));
  const size_t at = static_cast<size_t>(n);
  switch (fraction) {
    case Rfc3339Fraction::natural:
      if (ts.nanos % 1000 == 0) std::snprintf(buf + at, sizeof buf - at, ".%06dZ", ts.nanos / 1000);
      else std::snprintf(buf + at, sizeof buf - at, ".%09dZ", ts.nanos);
      break;
    case Rfc3339Fraction::millis: std::snprintf(buf + at, sizeof buf - at, ".%03dZ", ts.nanos / 1'000'000); break;
    case Rfc3339Fraction::none: std::snprintf(buf + at, sizeof buf - at, "Z"); break;
  }
  return buf;
}

Timestamp now_timestamp() {
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  return Timestamp::from_micros(us);
}

}  // namespace kelvari::fs
