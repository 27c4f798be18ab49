#include "auth/account_store.h"

#include "core/random_id.h"
#include "store/sqlite.h"

#include <sodium.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>

namespace kelvari::auth {
namespace {


constexpr const char* kDatabaseFile = "auth.sqlite";

std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS accounts (
  uid TEXT PRIMARY KEY,
  email TEXT NOT NULL UNIQUE,
  password_hash TEXT NOT NULL,
  display_name TEXT NOT NULL DEFAULT '',
  photo_url TEXT NOT NULL DEFAULT '',
  email_verified INTEGER NOT NULL DEFAULT 0,
  disabled INTEGER NOT NULL DEFAULT 0,
  claims TEXT NOT NULL DEFAULT '{}',
  created_at_ms INTEGER NOT NULL,
  last_login_at_ms INTEGER NOT NULL DEFAULT 0,
  valid_since_ms INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS refresh_tokens (
  token_hash BLOB PRIMARY KEY,
  uid TEXT NOT NULL REFERENCES accounts(uid) ON DELETE CASCADE,
  auth_time_s INTEGER NOT NULL,
  issued_at_ms INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS refresh_tokens_uid ON refresh_tokens(uid);
)sql";

using sql::Statement;

// True when the statement ran to its end without producing a row (an INSERT/UPDATE/DELETE did its work).
bool ran_to_end(Statement& statement) {
  auto stepped = statement.step();
  return stepped && !*stepped;
}

// True when the statement produced a row (SQLite errors read as "no row").
bool has_row(Statement& statement) {
  auto stepped = statement.step();
  return stepped && *stepped;
}

constexpr const char* kAccountColumns =
    "uid, email, display_name, photo_url, email_verified, disabled, claims, created_at_ms, "
    "last_login_at_ms, valid_since_ms";

Account read_account(const Statement& row) {
  Account account;
  account.uid = row.column_text(0);
  account.email = row.column_text(1);
  account.display_name = row.column_text(2);
  account.photo_url = row.column_text(3);
  account.email_verified = row.column_int(4) != 0;
  account.disabled = row.column_int(5) != 0;
  account.claims = nlohmann::json::parse(row.column_text(6), nullptr, false);
  if (!account.claims.is_object()) account.claims = nlohmann::json::object();
  account.created_at_ms = row.column_int(7);
  account.last_login_at_ms = row.column_int(8);
  account.valid_since_ms = row.column_int(9);
  return account;
}

std::string token_hash(std::string_view token) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(token.data()), token.size());
  return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}


// The Argon2id cost of every stored hash.
constexpr unsigned long long kHashOpsLimit = crypto_pwhash_OPSLIMIT_INTERACTIVE;
constexpr std::size_t kHashMemLimit = crypto_pwhash_MEMLIMIT_INTERACTIVE;

std::optional<std::string> hash_password(std::string_view password) {
  char hash[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(hash, password.data(), password.size(), kHashOpsLimit, kHashMemLimit) != 0)
    return std::nullopt;
  return std::string(hash);
}

// Verifies a password against a hash; counts it in `full_verifications` when the hash has the
// cost of stored hashes, so that the work a sign-in pays can be observed.
bool verify_password(const std::string& hash, std::string_view password,
                     std::atomic<std::uint64_t>& full_verifications) {
  if (crypto_pwhash_str_needs_rehash(hash.c_str(), kHashOpsLimit, kHashMemLimit) == 0)
    full_verifications.fetch_add(1, std::memory_order_relaxed);
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

Status check_new_password(std::string_view password) {
  if (password.size() < 6)
    return Status{StatusCode::invalid_argument, "Password should be at least 6 characters", "WEAK_PASSWORD"};
  if (password.size() > 4096) return Status{StatusCode::invalid_argument, "Password is too long", "WEAK_PASSWORD"};
  return Status::OK();
}

// Claims end up inside ID tokens next to the reserved ones, which they must not shadow.
Status check_claims(const nlohmann::json& claims) {
  if (!claims.is_object()) return Status{StatusCode::invalid_argument, "claims must be a JSON object", "INVALID_CLAIMS"};
  static const char* reserved[] = {"iss", "aud", "sub", "iat", "exp", "auth_time", "user_id",
                                   "firebase", "email", "email_verified", "name", "picture", "nbf", "jti"};
  for (const char* name : reserved)
    if (claims.contains(name))
      return Status{StatusCode::invalid_argument, std::string("\"") + name + "\" is reserved and cannot be a custom claim", "INVALID_CLAIMS"};
  if (claims.dump().size() > 1000)
    return Status{StatusCode::invalid_argument, "claims must stay under 1000 characters of JSON", "INVALID_CLAIMS"};
  return Status::OK();
}

}  // namespace

std::string normalize_email(std::string_view email) {
  while (!email.empty() && std::isspace(static_cast<unsigned char>(email.front()))) email.remove_prefix(1);
  while (!email.empty() && std::isspace(static_cast<unsigned char>(email.back()))) email.remove_suffix(1);
  std::string out;
  for (char c : email) out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  auto at = out.find('@');
  bool plausible = at != std::string::npos && at > 0 && at + 1 < out.size() &&
                   out.find('@', at + 1) == std::string::npos && out.size() <= 254 &&
                   out.find_first_of(" \t\r\n\"(),:;<>[\\]") == std::string::npos &&
                   out.find('.', at) != std::string::npos && out.back() != '.';
  return plausible ? out : std::string{};
}

struct AccountStore::Impl {
  sql::Connection db;
  // Serialises check-then-write sequences and keeps changes() tied to our statement.
  mutable std::recursive_mutex mutex;
  mutable std::atomic<std::uint64_t> full_verifications{0};

  // Prepared once when the store opens (one that does not prepare fails the open), and used
  // through sql::ScopedStatement.
  struct Statements {
    Statement insert_account, account_by_uid, account_by_email, all_accounts, any_account, set_claims, set_password,
        update_profile, set_email, remove_account, password_hash, record_login, insert_token, token_grant;
  };
  mutable Statements statements;

  Status prepare_statements() {
    const std::string select = std::string("SELECT ") + kAccountColumns + " FROM accounts";
    const std::pair<Statement*, std::string> all[] = {
        {&statements.insert_account,
         "INSERT INTO accounts (uid, email, password_hash, display_name, claims, created_at_ms) "
         "VALUES (?, ?, ?, ?, ?, ?)"},
        {&statements.account_by_uid, select + " WHERE uid = ?"},
        {&statements.account_by_email, select + " WHERE email = ?"},
        {&statements.all_accounts, select + " ORDER BY email"},
        {&statements.any_account, "SELECT 1 FROM accounts LIMIT 1"},
        {&statements.set_claims, "UPDATE accounts SET claims = ? WHERE uid = ?"},
        {&statements.set_password, "UPDATE accounts SET password_hash = ?, valid_since_ms = ? WHERE uid = ?"},
        {&statements.update_profile,
         "UPDATE accounts SET display_name = COALESCE(?, display_name), photo_url = COALESCE(?, photo_url) "
         "WHERE uid = ?"},
        {&statements.set_email, "UPDATE accounts SET email = ?, email_verified = 0 WHERE uid = ?"},
        {&statements.remove_account, "DELETE FROM accounts WHERE uid = ?"},
        {&statements.password_hash, "SELECT password_hash FROM accounts WHERE uid = ?"},
        {&statements.record_login, "UPDATE accounts SET last_login_at_ms = ? WHERE uid = ?"},
        {&statements.insert_token,
         "INSERT INTO refresh_tokens (token_hash, uid, auth_time_s, issued_at_ms) VALUES (?, ?, ?, ?)"},
        {&statements.token_grant, "SELECT uid, auth_time_s, issued_at_ms FROM refresh_tokens WHERE token_hash = ?"},
    };
    for (const auto& [statement, text] : all) {
      auto prepared = db.prepare(text);
      if (!prepared) return prepared.error();
      *statement = std::move(prepared).value();
    }
    return Status::OK();
  }

  // Runs an UPDATE/DELETE keyed by uid; USER_NOT_FOUND when it touched nothing.
  Status change_one(Statement& statement) {
    if (!ran_to_end(statement)) return db.last_error("cannot write the account");
    if (db.changes() == 0) return Status{StatusCode::not_found, "no account with this uid", "USER_NOT_FOUND"};
    return Status::OK();
  }
};

AccountStore::AccountStore(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
AccountStore::~AccountStore() = default;

Result<std::shared_ptr<AccountStore>> AccountStore::open(const std::filesystem::path& data_dir) {
  if (sodium_init() < 0) return Status{StatusCode::internal, "libsodium failed to initialise"};
  auto impl = std::make_unique<Impl>();
  // Password hashes and refresh-token digests: readable by the owner only.
  auto db = sql::Connection::open(data_dir / kDatabaseFile, {.foreign_keys = true, .owner_only = true});
  if (!db) return db.error();
  impl->db = std::move(db).value();
  if (auto status = impl->db.exec(kSchema); !status) return status;
  if (auto status = impl->prepare_statements(); !status) return status;
  return std::shared_ptr<AccountStore>(new AccountStore(std::move(impl)));
}

Result<Account> AccountStore::create(const NewAccount& request) {
  std::string email = normalize_email(request.email);
  if (email.empty()) return Status{StatusCode::invalid_argument, "not a valid e-mail address: " + request.email, "INVALID_EMAIL"};
  if (auto status = check_new_password(request.password); !status) return status;
  if (auto status = check_claims(request.claims); !status) return status;
  if (!request.uid.empty() &&
      (request.uid.size() > 128 || request.uid.find_first_of("/ \t\r\n") != std::string::npos))
    return Status{StatusCode::invalid_argument, "a uid is at most 128 characters, without '/' or spaces", "INVALID_UID"};
  auto hash = hash_password(request.password);
  if (!hash) return Status{StatusCode::internal, "password hashing failed (out of memory?)"};

  std::lock_guard lock(impl_->mutex);
  if (find_by_email(email)) return Status{StatusCode::already_exists, "an account already uses " + email, "EMAIL_EXISTS"};
  Account account;
  account.uid = request.uid.empty() ? random_id(28) : request.uid;
  if (find_by_uid(account.uid)) return Status{StatusCode::already_exists, "an account already has the uid " + account.uid, "UID_EXISTS"};
  account.email = email;
  account.display_name = request.display_name;
  account.claims = request.claims;
  account.created_at_ms = now_ms();
  sql::ScopedStatement insert(impl_->statements.insert_account);
  insert->bind(1, account.uid).bind(2, email).bind(3, *hash).bind(4, account.display_name)
      .bind(5, account.claims.dump()).bind(6, account.created_at_ms);
  if (!ran_to_end(*insert)) return impl_->db.last_error("cannot create the account");
  return account;
}

std::optional<Account> AccountStore::find_by_uid(std::string_view uid) const {
  std::lock_guard lock(impl_->mutex);
  sql::ScopedStatement query(impl_->statements.account_by_uid);
  query->bind(1, uid);
  if (!has_row(*query)) return std::nullopt;
  return read_account(*query);
}

std::optional<Account> AccountStore::find_by_email(std::string_view email) const {
  std::lock_guard lock(impl_->mutex);
  std::string normalized = normalize_email(email);
  if (normalized.empty()) return std::nullopt;
  sql::ScopedStatement query(impl_->statements.account_by_email);
  query->bind(1, normalized);
  if (!has_row(*query)) return std::nullopt;
  return read_account(*query);
}

std::vector<Account> AccountStore::list() const {
  std::lock_guard lock(impl_->mutex);
  std::vector<Account> accounts;
  sql::ScopedStatement query(impl_->statements.all_accounts);
  while (has_row(*query)) accounts.push_back(read_account(*query));
  return accounts;
}

bool AccountStore::empty() const {
  std::lock_guard lock(impl_->mutex);
  sql::ScopedStatement query(impl_->statements.any_account);
  return !has_row(*query);
}

Status AccountStore::set_claims(std::string_view uid, const nlohmann::json& claims) {
  std::lock_guard lock(impl_->mutex);
  if (auto status = check_claims(claims); !status) return status;
  sql::ScopedStatement update(impl_->statements.set_claims);
  update->bind(1, claims.dump()).bind(2, uid);
  return impl_->change_one(*update);
}

Status AccountStore::set_password(std::string_view uid, std::string_view password) {
  if (auto status = check_new_password(password); !status) return status;
  auto hash = hash_password(password);
  if (!hash) return Status{StatusCode::internal, "password hashing failed (out of memory?)"};
  std::lock_guard lock(impl_->mutex);
  sql::ScopedStatement update(impl_->statements.set_password);
  update->bind(1, *hash).bind(2, now_ms()).bind(3, uid);
  return impl_->change_one(*update);
}

Status AccountStore::update_profile(std::string_view uid, std::optional<std::string> display_name,
                                    std::optional<std::string> photo_url) {
  std::lock_guard lock(impl_->mutex);
  sql::ScopedStatement update(impl_->statements.update_profile);
  if (display_name) update->bind(1, *display_name);
  if (photo_url) update->bind(2, *photo_url);
  update->bind(3, uid);
  return impl_->change_one(*update);
}

Status AccountStore::set_email(std::string_view uid, std::string_view email) {
  std::string normalized = normalize_email(email);
  if (normalized.empty()) return Status{StatusCode::invalid_argument, "not a valid e-mail address", "INVALID_EMAIL"};
  std::lock_guard lock(impl_->mutex);
  if (auto other = find_by_email(normalized); other && other->uid != uid)
    return Status{StatusCode::already_exists, "an account already uses " + normalized, "EMAIL_EXISTS"};
  sql::ScopedStatement update(impl_->statements.set_email);
  update->bind(1, normalized).bind(2, uid);
  return impl_->change_one(*update);
}

Status AccountStore::remove(std::string_view uid) {
  std::lock_guard lock(impl_->mutex);
  sql::ScopedStatement remove(impl_->statements.remove_account);
  remove->bind(1, uid);
  return impl_->change_one(*remove);
}

bool AccountStore::check_password(std::string_view uid, std::string_view password) const {
  std::string hash;
  {
    std::lock_guard lock(impl_->mutex);
    sql::ScopedStatement query(impl_->statements.password_hash);
    query->bind(1, uid);
    if (!has_row(*query)) return false;
    hash = query->column_text(0);
  }
  // Argon2 takes tens of milliseconds: verify without holding the lock.
  return verify_password(hash, password, impl_->full_verifications);
}

void AccountStore::check_dummy_password(std::string_view password) const {
  // Hashed once, with the parameters of real hashes, so verifying against it costs the same.
  static const std::string dummy = hash_password("no account has this password").value_or("");
  (void)verify_password(dummy, password, impl_->full_verifications);
}

std::uint64_t AccountStore::full_password_verifications() const {
  return impl_->full_verifications.load(std::memory_order_relaxed);
}

bool issued_before_valid(std::int64_t issued_at_s, const Account& account) {
  // Token times have one-second resolution; account times have milliseconds.
  return (issued_at_s + 1) * 1000 <= std::max(account.valid_since_ms, account.created_at_ms);
}

void AccountStore::record_login(std::string_view uid) {
  std::lock_guard lock(impl_->mutex);
  sql::ScopedStatement update(impl_->statements.record_login);
  update->bind(1, now_ms()).bind(2, uid);
  (void)ran_to_end(*update);
}

Result<std::string> AccountStore::issue_refresh_token(std::string_view uid, std::int64_t auth_time_s) {
  std::lock_guard lock(impl_->mutex);
  std::string token = random_token(32);
  sql::ScopedStatement insert(impl_->statements.insert_token);
  insert->bind_blob(1, token_hash(token)).bind(2, uid).bind(3, auth_time_s).bind(4, now_ms());
  if (!ran_to_end(*insert)) return impl_->db.last_error("cannot store the refresh token");
  return token;
}

std::optional<AccountStore::RefreshGrant> AccountStore::find_refresh_token(std::string_view token) const {
  std::lock_guard lock(impl_->mutex);
  if (token.empty() || token.size() > 512) return std::nullopt;
  sql::ScopedStatement query(impl_->statements.token_grant);
  query->bind_blob(1, token_hash(token));
  if (!has_row(*query)) return std::nullopt;
  return RefreshGrant{query->column_text(0), query->column_int(1), query->column_int(2)};
}

}  // namespace kelvari::auth
