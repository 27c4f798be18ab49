#pragma once
// Mints the ID tokens the SDK keeps (HS256, valid one hour), from the account's current state,
// so a refresh always carries the latest custom claims (notably "orgId").
#include <cstdint>
#include <string>

#include "auth/account_store.h"
#include "auth/token_key.h"

namespace kelvari::auth {

constexpr std::int64_t kIdTokenLifetimeSeconds = 3600;

class TokenIssuer {
 public:
  TokenIssuer(TokenKey key, std::string project_id)
      : key_(std::move(key)), project_id_(std::move(project_id)) {}

  std::string mint(const Account& account, std::int64_t auth_time_s, std::int64_t now_s) const;
  const std::string& project_id() const { return project_id_; }

 private:
  TokenKey key_;
  std::string project_id_;
};

}  // namespace kelvari::auth
