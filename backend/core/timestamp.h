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

// "YYYY-MM-DDTHH:MM:SS.ffffffZ" (6 digits when the value is a whole microsecond, else 9): the
// form the SDK's timestamp assertion accepts.
std::string format_rfc3339(Timestamp ts);

// Current wall clock, microsecond resolution.
Timestamp now_timestamp();

}  // namespace kelvari::fs
