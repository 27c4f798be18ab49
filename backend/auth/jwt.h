#pragma once
// HS256 JSON Web Tokens: the ID tokens this backend signs and checks.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kelvari::auth {

std::string sign_jwt(const nlohmann::json& payload, const std::string& key);

// The payload if the token is three segments, its header says HS256 and the signature matches
// (constant-time comparison); nothing otherwise. Claims are not checked here.
std::optional<nlohmann::json> verified_jwt_payload(std::string_view token, const std::string& key);

}  // namespace kelvari::auth
