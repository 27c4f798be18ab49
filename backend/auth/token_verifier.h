#pragma once
// Verifies the ID tokens this backend issues (HS256 JWTs signed with the data folder's key)
// and turns them into the caller identity that firestore, functions and storage act on.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "auth/token_key.h"
#include "core/result.h"
#include "http/server.h"

namespace kelvari::auth {

struct Caller {
  std::string uid;
  std::string email;                  // "" when the account has none
  nlohmann::json claims;              // the whole verified payload (custom claims included)
  std::optional<std::string> org_id;  // the "orgId" claim when present and a string
};

class AccountStore;

// Failures are unauthenticated, with the reason "MISSING_TOKEN", "INVALID_ID_TOKEN" (malformed,
// bad signature, wrong issuer/audience), "TOKEN_EXPIRED" (expired, or issued before the
// account's password changed), "USER_NOT_FOUND" (account deleted) or "USER_DISABLED".
class TokenVerifier {
 public:
  using Clock = std::chrono::system_clock;

  // With `accounts`, every verification also checks that the account still exists, is enabled
  // and has not changed its password since the token was issued, so a deleted account loses
  // access at once rather than when its last token expires.
  TokenVerifier(TokenKey key, std::string project_id, std::shared_ptr<const AccountStore> accounts = nullptr);

  Result<Caller> verify(std::string_view id_token) const;
  Result<Caller> verify(std::string_view id_token, Clock::time_point now) const;

  // Reads "Authorization: Bearer <token>" (or "Firebase <token>", which Storage sends).
  // MISSING_TOKEN when the header is absent: callers that allow anonymous use check for it.
  Result<Caller> verify_request(const http::Request& request) const;

  const std::string& project_id() const { return project_id_; }

 private:
  TokenKey key_;
  std::string project_id_;
  std::shared_ptr<const AccountStore> accounts_;
};

}  // namespace kelvari::auth
