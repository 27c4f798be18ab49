#include "auth/token_issuer.h"

#include "auth/jwt.h"

namespace kelvari::auth {

std::string TokenIssuer::mint(const Account& account, std::int64_t auth_time_s, std::int64_t now_s) const {
  // Custom claims first; the reserved claims below always win (the account store also refuses
  // custom claims with reserved names).
  nlohmann::json payload = account.claims.is_object() ? account.claims : nlohmann::json::object();
  payload["iss"] = "https://securetoken.google.com/" + project_id_;
  payload["aud"] = project_id_;
  payload["auth_time"] = auth_time_s;
  payload["user_id"] = account.uid;
  payload["sub"] = account.uid;
  payload["iat"] = now_s;
  payload["exp"] = now_s + kIdTokenLifetimeSeconds;
  payload["email"] = account.email;
  payload["email_verified"] = account.email_verified;
  if (!account.display_name.empty()) payload["name"] = account.display_name;
  if (!account.photo_url.empty()) payload["picture"] = account.photo_url;
  payload["firebase"] = {{"identities", {{"email", nlohmann::json::array({account.email})}}},
                         {"sign_in_provider", "password"}};
  return sign_jwt(payload, key_.bytes());
}

}  // namespace kelvari::auth
