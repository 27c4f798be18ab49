#pragma once
// The Identity Toolkit and Secure Token endpoints the web SDK calls for e-mail/password
// accounts: sign-in, token refresh, account lookup, profile/e-mail/password update, delete.
// Sign-up is refused: accounts come from the seed and the command line.
//
// Needs context.accounts and a TokenIssuer in context.services.
#include <chrono>
#include <cstddef>

#include "module/module_context.h"
#include "http/server.h"

namespace kelvari::auth {

struct AuthOptions {
  // Failed sign-ins per account e-mail (the address as typed) before "too many attempts".
  std::size_t max_failures = 10;
  std::chrono::seconds failure_window{15 * 60};
};

void register_auth_routes(http::Router& router, backend::ModuleContext& context, AuthOptions options = {});

}  // namespace kelvari::auth
