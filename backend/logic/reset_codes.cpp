#include "logic/reset_codes.h"

#include <sodium.h>

#include <array>

#include "core/random_id.h"
#include "functions/clock.h"

namespace kelvari::logic {
namespace {

using functions::num;
using functions::str;
using functions::time_value;

constexpr std::string_view kAlphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";  // Crockford's base32
constexpr std::size_t kCodeLength = 16;
constexpr std::size_t kIdLength = 8;

const Status& refusal() {
  static const Status error{StatusCode::not_found, "Ce code n'est pas ou plus valable."};
  return error;
}

std::string sha256_hex(std::string_view text) {
  std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
  crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(text.data()), text.size());
  std::array<char, crypto_hash_sha256_BYTES * 2 + 1> hex{};
  sodium_bin2hex(hex.data(), hex.size(), digest.data(), digest.size());
  return hex.data();
}

bool same_hash(const std::string& a, const std::string& b) {
  return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string entry_path(std::string_view id) { return std::string(kResetCodeCollection) + "/" + std::string(id); }

// What one attempt found; the transaction writes what follows from it.
enum class Attempt { refused, wrong_secret, accepted };

}  // namespace

std::optional<std::string> canonical_reset_code(std::string_view typed) {
  std::string code;
  for (char c : typed) {
    if (c == '-' || c == ' ') continue;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c == 'O') c = '0';
    if (c == 'I' || c == 'L') c = '1';
    if (kAlphabet.find(c) == std::string_view::npos || code.size() == kCodeLength) return std::nullopt;
    code.push_back(c);
  }
  if (code.size() != kCodeLength) return std::nullopt;
  return code;
}

ResetCodeStore::ResetCodeStore(functions::Admin& admin, ResetCodeLimits limits) : admin_(admin), limits_(limits) {}

Result<std::string> ResetCodeStore::issue(const std::string& uid) {
  if (sodium_init() < 0) return Status{StatusCode::internal, "the random generator could not start"};
  const std::string code = random_id(kCodeLength, kAlphabet);
  const fs::Timestamp expires = functions::add(admin_.server_time(), limits_.lifetime);
  Status stored = admin_.create(entry_path(code.substr(0, kIdLength)),
                                    {{"uid", str(uid)},
                                     {"secretHash", str(sha256_hex(code.substr(kIdLength)))},
                                     {"expiresAt", time_value(expires)},
                                     {"failures", num(0)}});
  if (!stored.ok()) return stored;
  return code.substr(0, 4) + "-" + code.substr(4, 4) + "-" + code.substr(8, 4) + "-" + code.substr(12, 4);
}

Result<std::string> ResetCodeStore::redeem(std::string_view typed) {
  const auto code = canonical_reset_code(typed);
  if (!code) return refusal();
  const std::string path = entry_path(code->substr(0, kIdLength));
  const std::string given_hash = sha256_hex(code->substr(kIdLength));
  Attempt attempt = Attempt::refused;
  std::string uid;
  Status done = admin_.transaction([&](functions::Transaction& tx) -> Status {
    attempt = Attempt::refused;
    auto entry = tx.get(path);
    if (!entry.ok()) return entry.error();
    if (!entry.value()) return Status::OK();
    const fs::Map& fields = entry.value()->fields;
    const auto expires = fields.find("expiresAt");
    const bool expired = expires == fields.end() || expires->second.type() != fs::Value::Type::timestamp ||
                         expires->second.as_timestamp() < admin_.server_time();
    if (expired) {
      tx.remove(path);
      return Status::OK();
    }
    if (!same_hash(functions::string_field(fields, "secretHash"), given_hash)) {
      const auto failures = fields.find("failures");
      const std::int64_t count =
          (failures != fields.end() && failures->second.type() == fs::Value::Type::integer ? failures->second.as_integer()
                                                                                           : 0) + 1;
      // The last allowed wrong try voids the code: it can never be found again.
      if (count >= limits_.max_failures) tx.remove(path);
      else tx.update(path, {{"failures", num(count)}});
      attempt = Attempt::wrong_secret;
      return Status::OK();
    }
    uid = functions::string_field(fields, "uid");
    tx.remove(path);
    attempt = Attempt::accepted;
    return Status::OK();
  });
  if (!done.ok()) return done;
  if (attempt != Attempt::accepted || uid.empty()) return refusal();
  return uid;
}

}  // namespace kelvari::logic
