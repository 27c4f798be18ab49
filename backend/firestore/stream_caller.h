#pragma once
// The caller of a request or stream, from its Authorization header.
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "auth/token_verifier.h"
#include "core/status.h"
#include "firestore/access_policy.h"

namespace kelvari::firestore {

// Reads the "authorization" header of a stream or request: no header → no caller; a header
// that does not verify → UNAUTHENTICATED (the client then refreshes its token).
struct CallerOrError {
  OptionalCaller caller;
  std::optional<Status> error;
};
CallerOrError caller_from_authorization(const auth::TokenVerifier& tokens,
                                        const std::string& authorization);

// For a stream opened with `authorization`: verifies the token again (signature, expiry, and
// that the account still exists and is enabled) at most once per `interval`, the expiry alone
// in between. Anonymous streams always pass.
CredentialCheck token_recheck(std::shared_ptr<const auth::TokenVerifier> tokens,
                              std::string authorization, OptionalCaller caller,
                              std::chrono::milliseconds interval = std::chrono::seconds(2));

}  // namespace kelvari::firestore
