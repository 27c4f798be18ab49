#pragma once
// Password reset by code, from the request to the new password.
//
// `sendPasswordReset` {email} answers the same, in the same time, whether or not the address has
// an account and whether or not the request is over the limits of ResetRequestLimiter (3 an hour
// per account, 10 per network address); for an existing one within them it then records a mail
// in the outbox with a one-time code (ResetCodeStore) and a
// link to the page that takes it: `$KELVARI_PUBLIC_URL/reset-password?code=…` when the setting
// names the website, else the app's own `kelvari://app/reset-password?code=…`. The link is never
// built from the request.
//
// `resetPassword` {code, newPassword} sets the new password (at least kMinResetPasswordLength
// characters) of the account the code was issued for and spends the code; the password change
// ends the account's older sessions (refresh tokens, ID tokens, open streams). Every refused
// code gets one answer, and counts against the caller's network address as a failed sign-in
// does; over that limit nothing is tried.
#include <string>

#include "functions/runtime.h"

namespace kelvari::logic {

inline constexpr std::size_t kMinResetPasswordLength = 8;
inline constexpr const char* kPublicUrlSetting = "KELVARI_PUBLIC_URL";

// The address of the reset page for `code`: under `public_url` (an http(s) address, trailing
// slashes dropped) when it is one, else in the app.
std::string reset_link(const std::string& public_url, const std::string& code);

}  // namespace kelvari::logic
