#pragma once
// Points in time as Firestore carries them: seconds since the Unix epoch plus nanoseconds.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvari::fs {

struct Timestamp {
  int64_t seconds = 0;
  int32_t nanos = 0;  // 0 .. 999'999'999

  auto operator<=>(const Timestamp&) const = default;

  static Timestamp from_micros(int64_t micros);
  // Truncates below the microsecond.
  int64_t to_micros() const;
};

// Accepts "YYYY-MM-DDTHH:MM:SS[.f{1,9}](Z|±HH:MM)"; nullopt for anything else or years outside
// 0001..9999 (the range Firestore allows).
std::optional<Timestamp> parse_rfc3339(std::string_view text);

// How many digits of the second's fraction format_rfc3339 writes.
enum class Rfc3339Fraction {
  natural,  // 6 when the value is a whole microsecond, else 9: what the SDK's timestamp check accepts
  millis,   // 3, as Storage's object metadata carries its times
  none,     // whole seconds, for log lines
};

// "YYYY-MM-DDTHH:MM:SS[.f…]Z" in UTC; the fraction is truncated, never rounded.
std::string format_rfc3339(Timestamp ts, Rfc3339Fraction fraction = Rfc3339Fraction::natural);

// Current wall clock, microsecond resolution.
Timestamp now_timestamp();

}  // namespace kelvari::fs
