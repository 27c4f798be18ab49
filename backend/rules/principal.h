#pragma once
// Who is asking: nobody (no token), a signed-in account (with its organisation claim, if any),
// or the server logic itself, which bypasses every rule through the admin interface.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace kelvari::rules {

struct Principal {
  enum class Kind { anonymous, user, server };
  Kind kind = Kind::anonymous;
  std::string uid;
  std::string email;
  std::optional<std::string> org_id;  // the token's "orgId" claim
  nlohmann::json claims = nlohmann::json::object();

  static Principal anonymous() { return {}; }
  static Principal server() { return {Kind::server, {}, {}, {}, nlohmann::json::object()}; }
  static Principal user(std::string uid, std::optional<std::string> org_id, std::string email = {},
                        nlohmann::json claims = nlohmann::json::object()) {
    return {Kind::user, std::move(uid), std::move(email), std::move(org_id), std::move(claims)};
  }

  bool signed_in() const { return kind == Kind::user; }
  bool is_server() const { return kind == Kind::server; }
};

}  // namespace kelvari::rules
