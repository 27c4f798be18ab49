#pragma once
// The caller of a request or stream, from its Authorization header.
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
  std::optional<fs::Error> error;
};
CallerOrError caller_from_authorization(const auth::TokenVerifier& tokens,
                                        const std::string& authorization);

}  // namespace kelvari::firestore
