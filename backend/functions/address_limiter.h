#pragma once
// For callables that can be guessed at (a password-reset code, which names no account before it
// is found): failures counted per network address, with the numbers sign-in counts per account
// (auth::AuthOptions: 10 failures within 15 minutes block until the oldest leaves the window).
#include <memory>

#include "auth/auth_routes.h"
#include "core/rate_limiter.h"

namespace kelvari::functions {

using FailureLimiter = fs::RateLimiter;

inline std::shared_ptr<FailureLimiter> make_sign_in_address_limiter() {
  const auth::AuthOptions sign_in;
  return std::make_shared<FailureLimiter>(sign_in.max_failures, sign_in.failure_window);
}

}  // namespace kelvari::functions
