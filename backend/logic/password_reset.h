#pragma once
// Password reset by code. `sendPasswordReset` answers the same whether or not the address has
// an account; for an existing account it records a message with a one-time code (valid one
// hour) in the outbox. Only the code's SHA-256 is kept in the database
// ("passwordResets/{sha256}"); the code itself exists only in the local outbox message.
#include <string>

#include "core/result.h"
#include "functions/runtime.h"

namespace kelvari::logic {

inline constexpr int kResetCodeLifetimeSeconds = 3600;

// Sets the new password of the account the code was issued for and spends the code.
// NOT_FOUND for an unknown, used or expired code (or an account deleted since);
// INVALID_ARGUMENT for a refused password.
fs::Result<std::string> redeem_password_reset(functions::Admin& admin, const std::string& code,
                                              const std::string& new_password);

}  // namespace kelvari::logic
