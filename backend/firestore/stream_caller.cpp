#include "firestore/stream_caller.h"

namespace kelvari::firestore {

CallerOrError caller_from_authorization(const auth::TokenVerifier& tokens,
                                        const std::string& authorization) {
  if (authorization.empty()) return {std::nullopt, std::nullopt};
  std::string_view token = authorization;
  for (std::string_view scheme : {"Bearer ", "bearer ", "Firebase "}) {
    if (token.substr(0, scheme.size()) == scheme) {
      token.remove_prefix(scheme.size());
      break;
    }
  }
  auto verified = tokens.verify(token);
  if (!verified) {
    return {std::nullopt,
            fs::Error{fs::StatusCode::unauthenticated,
                      "Request had invalid authentication credentials: " + verified.error().message}};
  }
  return {std::move(verified).value(), std::nullopt};
}

}  // namespace kelvari::firestore
