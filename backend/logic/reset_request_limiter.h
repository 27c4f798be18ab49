#pragma once
// How often a password reset may be asked for: 3 times per account and 10 times per network
// address per hour. Over the limit a request gets the same answer as any other and no code is
// sent, so the limit neither tells whether an account exists nor floods a mailbox. One limiter
// per backend (in the runtime's services) serves every password-reset entry point.
#include <chrono>
#include <string>

#include "core/rate_limiter.h"

namespace kelvari::logic {

struct ResetLimits {
  std::size_t per_account = 3;
  std::size_t per_address = 10;
  std::chrono::seconds window{3600};
};

class ResetRequestLimiter {
 public:
  explicit ResetRequestLimiter(ResetLimits limits = {});

  // Counts a request for `account` (any key naming it: its uid, or the address asked for when
  // there is no such account) from network address `address` ("" = unknown: only the account
  // limit applies) and says whether it may go ahead.
  bool admit(const std::string& account, const std::string& address);

 private:
  fs::RateLimiter per_account_;
  fs::RateLimiter per_address_;
};

}  // namespace kelvari::logic
