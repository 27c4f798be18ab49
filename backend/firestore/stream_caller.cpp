/*
 * Turns an authorization header into a caller, and builds the check that long-lived streams use to
 * ask whether their credentials still hold. The check reuses the same header parsing, so a stream
 * is judged as it was when it opened.
 */
#include "firestore/stream_caller.h"

#include <mutex>

namespace kelvari::firestore {

CallerOrError caller_from_authorization(const auth::TokenVerifier& tokens,
                                        const std::string& authorization) {
  // No header means an anonymous caller, not an error.
  if (authorization.empty()) return {std::nullopt, std::nullopt};
  std::string_view token = authorization;
  // At most one scheme is removed, so "Bearer abc" becomes "abc"; an unlisted scheme goes to the
  // verifier with the whole text.
  for (std::string_view scheme : {"Bearer ", "bearer ", "Firebase "}) {
    if (token.substr(0, scheme.size()) == scheme) {
      token.remove_prefix(scheme.size());
      break;
    }
  }
  auto verified = tokens.verify(token);
  if (!verified) {
    return {std::nullopt, verified.error().with_context("Request had invalid authentication credentials")};
  }
  return {std::move(verified).value(), std::nullopt};
}

CredentialCheck token_recheck(std::shared_ptr<const auth::TokenVerifier> tokens,
                              std::string authorization, OptionalCaller caller,
                              std::chrono::milliseconds interval) {
  // Anonymous streams have nothing to expire, so their check never refuses.
  if (!tokens || authorization.empty() || !caller) return [] { return std::optional<std::string>(); };
  struct State {
    std::mutex mutex;
    std::chrono::steady_clock::time_point next_check{};
    std::optional<std::string> refusal;
  };
  auto state = std::make_shared<State>();
  auto expiry = expiry_check(caller);
  return [tokens, authorization, state, expiry, interval]() -> std::optional<std::string> {
    if (auto expired = expiry()) return expired;
    std::lock_guard lock(state->mutex);
    const auto now = std::chrono::steady_clock::now();
    // The first call verifies at once, later ones at most once per interval. A refusal is kept, so
    // the token is not tried again.
    if (!state->refusal && now >= state->next_check) {
      state->next_check = now + interval;
      auto again = caller_from_authorization(*tokens, authorization);
      if (again.error) state->refusal = again.error->message();
    }
    return state->refusal;
  };
}

}  // namespace kelvari::firestore
