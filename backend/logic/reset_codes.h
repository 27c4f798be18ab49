#pragma once
// One-time password-reset codes. A code is 16 characters of Crockford's base32, written in four
// groups for typing ("7KQ2-M9XH-T4RW-P3NB"): the first half names its entry
// ("passwordResets/{id}"), the second half is the secret, stored only as its SHA-256 and
// compared in constant time. A code is valid for `lifetime`, spent by its first use, and void
// after `max_failures` wrong secrets. Typed codes may differ in case, spaces and dashes, and
// in the letters Crockford's alphabet reads as digits (O → 0, I and L → 1).
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "functions/admin.h"

namespace kelvari::logic {

inline constexpr const char* kResetCodeCollection = "passwordResets";

struct ResetCodeLimits {
  std::chrono::seconds lifetime{3600};
  int max_failures = 5;
};

// The 16 characters of a typed code in canonical form, or nullopt when it cannot be one.
std::optional<std::string> canonical_reset_code(std::string_view typed);

class ResetCodeStore {
 public:
  explicit ResetCodeStore(functions::Admin& admin, ResetCodeLimits limits = {});

  // A new code for the account `uid`, formatted in groups.
  Result<std::string> issue(const std::string& uid);

  // Spends the code and answers the account it was issued for. NOT_FOUND for a code that is
  // malformed, unknown, spent, expired, wrong or void: one answer, whichever it was.
  Result<std::string> redeem(std::string_view typed);

 private:
  functions::Admin& admin_;
  ResetCodeLimits limits_;
};

}  // namespace kelvari::logic
