#include "logic/reset_request_limiter.h"

namespace kelvari::logic {

ResetRequestLimiter::ResetRequestLimiter(ResetLimits limits)
    : per_account_(limits.per_account, limits.window), per_address_(limits.per_address, limits.window) {}

bool ResetRequestLimiter::admit(const std::string& account, const std::string& address) {
  const std::string account_key = "account:" + account;
  const std::string address_key = "address:" + address;
  if (per_account_.blocked(account_key) || (!address.empty() && per_address_.blocked(address_key))) return false;
  per_account_.record(account_key);
  if (!address.empty()) per_address_.record(address_key);
  return true;
}

}  // namespace kelvari::logic
