#include "auth/token_verifier.h"

#include "auth/account_store.h"
#include "auth/jwt.h"

namespace kelvari::auth {

TokenVerifier::TokenVerifier(TokenKey key, std::string project_id, std::shared_ptr<const AccountStore> accounts)
    : key_(std::move(key)), project_id_(std::move(project_id)), accounts_(std::move(accounts)) {}

Result<Caller> TokenVerifier::verify(std::string_view id_token) const {
  return verify(id_token, Clock::now());
}

Result<Caller> TokenVerifier::verify(std::string_view id_token, Clock::time_point now) const {
  auto invalid = [](std::string why) { return Status{StatusCode::unauthenticated, std::move(why), "INVALID_ID_TOKEN"}; };
  if (id_token.empty()) return Status{StatusCode::unauthenticated, "no ID token", "MISSING_TOKEN"};
  auto payload = verified_jwt_payload(id_token, key_.bytes());
  if (!payload) return invalid("the ID token is malformed or its signature is wrong");
  const auto& claims = *payload;
  auto text = [&](const char* name) {
    auto found = claims.find(name);
    return found != claims.end() && found->is_string() ? found->get<std::string>() : std::string{};
  };
  auto seconds = [&](const char* name) -> std::int64_t {
    auto found = claims.find(name);
    return found != claims.end() && found->is_number_integer() ? found->get<std::int64_t>() : 0;
  };
  if (text("iss") != "https://securetoken.google.com/" + project_id_ || text("aud") != project_id_)
    return invalid("the ID token belongs to another project");
  std::string uid = text("sub");
  if (uid.empty()) return invalid("the ID token has no subject");
  std::int64_t now_s = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  if (seconds("exp") <= now_s) return Status{StatusCode::unauthenticated, "the ID token has expired", "TOKEN_EXPIRED"};
  if (seconds("iat") > now_s + 300) return invalid("the ID token was issued in the future");
  if (accounts_) {
    auto account = accounts_->find_by_uid(uid);
    if (!account) return Status{StatusCode::unauthenticated, "the account of this ID token no longer exists", "USER_NOT_FOUND"};
    if (account->disabled) return Status{StatusCode::unauthenticated, "the account of this ID token is disabled", "USER_DISABLED"};
    if (issued_before_valid(seconds("iat"), *account))
      return Status{StatusCode::unauthenticated, "the ID token predates the account's last password change or its creation", "TOKEN_EXPIRED"};
  }

  Caller caller;
  caller.uid = uid;
  caller.email = text("email");
  caller.claims = claims;
  if (auto org = claims.find("orgId"); org != claims.end() && org->is_string())
    caller.org_id = org->get<std::string>();
  return caller;
}

Result<Caller> TokenVerifier::verify_request(const http::Request& request) const {
  std::string header = request.header("Authorization");
  if (header.empty()) return Status{StatusCode::unauthenticated, "no Authorization header", "MISSING_TOKEN"};
  for (std::string_view scheme : {"Bearer ", "Firebase "}) {
    if (header.size() > scheme.size() &&
        std::equal(scheme.begin(), scheme.end(), header.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        })) {
      std::string_view token(header);
      token.remove_prefix(scheme.size());
      while (!token.empty() && token.front() == ' ') token.remove_prefix(1);
      return verify(token);
    }
  }
  return Status{StatusCode::unauthenticated, "the Authorization header is not a bearer token", "INVALID_ID_TOKEN"};
}

}  // namespace kelvari::auth
