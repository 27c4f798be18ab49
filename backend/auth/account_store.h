#pragma once
// Persistent accounts: e-mail/password users with custom claims, and their refresh tokens.
// Stored in "<data>/auth.sqlite" (WAL). Passwords are Argon2id hashes (libsodium
// crypto_pwhash_str); refresh tokens are kept only as SHA-256 hashes. Thread-safe.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace kelvari::auth {

struct Account {
  std::string uid;
  std::string email;  // stored lower-cased
  std::string display_name;
  std::string photo_url;
  bool email_verified = false;
  bool disabled = false;
  nlohmann::json claims = nlohmann::json::object();  // custom claims, e.g. {"orgId": "demo"}
  std::int64_t created_at_ms = 0;
  std::int64_t last_login_at_ms = 0;
  // Tokens issued before this instant (a password change) are refused.
  std::int64_t valid_since_ms = 0;
};

struct NewAccount {
  std::string email;
  std::string password;
  std::string uid;  // "" = generate one
  nlohmann::json claims = nlohmann::json::object();
  std::string display_name;
};

class AccountStore {
 public:
  static Result<std::shared_ptr<AccountStore>> open(
      const std::filesystem::path& data_dir);
  ~AccountStore();
  AccountStore(const AccountStore&) = delete;
  AccountStore& operator=(const AccountStore&) = delete;

  // Failures carry the Identity Toolkit name as their reason: "INVALID_EMAIL", "WEAK_PASSWORD",
  // "INVALID_CLAIMS", "INVALID_UID" (invalid_argument), "EMAIL_EXISTS", "UID_EXISTS"
  // (already_exists), "USER_NOT_FOUND" (not_found); the database's own are internal, without one.
  Result<Account> create(const NewAccount& account);
  std::optional<Account> find_by_uid(std::string_view uid) const;
  std::optional<Account> find_by_email(std::string_view email) const;
  std::vector<Account> list() const;
  Status set_claims(std::string_view uid, const nlohmann::json& claims);
  // Sets valid_since to now: older refresh and ID tokens stop working.
  Status set_password(std::string_view uid, std::string_view password);
  Status update_profile(std::string_view uid, std::optional<std::string> display_name,
                                 std::optional<std::string> photo_url);
  Status set_email(std::string_view uid, std::string_view email);
  Status remove(std::string_view uid);  // the account and its refresh tokens
  bool empty() const;

  // Checks a password against the stored hash (constant-time, Argon2id verify).
  bool check_password(std::string_view uid, std::string_view password) const;
  // Spends the time check_password spends, for an address without an account.
  void check_dummy_password(std::string_view password) const;
  // How many verifications both checks ran against a hash of the stored hashes' cost: an
  // unknown address and a wrong password each cost one.
  std::uint64_t full_password_verifications() const;
  void record_login(std::string_view uid);

  // Refresh tokens: a random opaque token is returned once; only its SHA-256 is stored.
  // `auth_time_s` is the sign-in time the ID tokens minted from it carry.
  Result<std::string> issue_refresh_token(std::string_view uid, std::int64_t auth_time_s);
  struct RefreshGrant {
    std::string uid;
    std::int64_t auth_time_s = 0;
    std::int64_t issued_at_ms = 0;
  };
  // The grant behind a token, or nothing if unknown (its account deleted).
  std::optional<RefreshGrant> find_refresh_token(std::string_view token) const;

  struct Impl;

 private:
  explicit AccountStore(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// True for a token issued (`iat`, seconds) before the account's last password change or before
// the account was created: a token of a deleted uid does not work for a new account of that uid.
bool issued_before_valid(std::int64_t issued_at_s, const Account& account);

// Lower-cases and trims; "" if it is not a plausible address (local@domain, no spaces).
std::string normalize_email(std::string_view email);

}  // namespace kelvari::auth
