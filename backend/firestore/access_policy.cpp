/*
 * Decides from a token's "exp" claim whether a caller's credentials have run out, and wraps that
 * test as a reusable check.
 */
#include "firestore/access_policy.h"

#include <chrono>

namespace kelvari::firestore {

bool token_expired(const OptionalCaller& caller) {
  if (!caller) return false;
  const auto exp = caller->claims.find("exp");
  if (exp == caller->claims.end() || !exp->is_number()) return false;
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  return exp->get<double>() <= static_cast<double>(now);
}

CredentialCheck expiry_check(const OptionalCaller& caller) {
  // Captures a copy of the caller, so the check can outlive its creator; the clock is read when it
  // is called.
  return [caller]() -> std::optional<std::string> {
    if (token_expired(caller)) return "The caller's credentials have expired; sign in again.";
    return std::nullopt;
  };
}

}  // namespace kelvari::firestore
