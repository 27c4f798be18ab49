#include "auth/jwt.h"

#include <sodium.h>

#include <cstring>

#include "core/base64.h"

namespace kelvari::auth {

namespace {

std::string hmac_sha256(std::string_view message, const std::string& key) {
  unsigned char mac[crypto_auth_hmacsha256_BYTES];
  crypto_auth_hmacsha256_state state;
  crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(key.data()), key.size());
  crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(message.data()), message.size());
  crypto_auth_hmacsha256_final(&state, mac);
  return std::string(reinterpret_cast<const char*>(mac), sizeof mac);
}

}  // namespace

std::string sign_jwt(const nlohmann::json& payload, const std::string& key) {
  static const std::string header = base64url_encode(R"({"alg":"HS256","kid":"kelvari-1","typ":"JWT"})");
  std::string signing_input = header + "." + base64url_encode(payload.dump());
  return signing_input + "." + base64url_encode(hmac_sha256(signing_input, key));
}

std::optional<nlohmann::json> verified_jwt_payload(std::string_view token, const std::string& key) {
  auto first = token.find('.');
  if (first == std::string_view::npos) return std::nullopt;
  auto second = token.find('.', first + 1);
  if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos)
    return std::nullopt;
  auto header_bytes = base64url_decode(token.substr(0, first));
  auto payload_bytes = base64url_decode(token.substr(first + 1, second - first - 1));
  auto signature = base64url_decode(token.substr(second + 1));
  if (!header_bytes || !payload_bytes || !signature) return std::nullopt;
  auto header = nlohmann::json::parse(*header_bytes, nullptr, false);
  if (!header.is_object() || header.value("alg", "") != "HS256") return std::nullopt;
  std::string expected = hmac_sha256(token.substr(0, second), key);
  if (signature->size() != expected.size() ||
      sodium_memcmp(signature->data(), expected.data(), expected.size()) != 0)
    return std::nullopt;
  auto payload = nlohmann::json::parse(*payload_bytes, nullptr, false);
  if (!payload.is_object()) return std::nullopt;
  return payload;
}

}  // namespace kelvari::auth
