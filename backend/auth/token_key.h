#pragma once
// The HS256 signing key of one data folder: 32 random bytes in "<data>/auth-token.key", created
// on first use with mode 0600 so only the owner can read it.
#include <filesystem>
#include <string>

#include "core/result.h"

namespace kelvari::auth {

class TokenKey {
 public:
  static Result<TokenKey> load_or_create(const std::filesystem::path& data_dir);
  static TokenKey from_bytes(std::string bytes);  // for tests

  const std::string& bytes() const { return bytes_; }

 private:
  explicit TokenKey(std::string bytes) : bytes_(std::move(bytes)) {}
  std::string bytes_;
};

}  // namespace kelvari::auth
