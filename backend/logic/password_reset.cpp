#include "logic/password_reset.h"

#include <sodium.h>

#include "logic/features.h"
#include "logic/outbox.h"

namespace kelvari::logic {

namespace {

using functions::CallError;
using functions::CallOutcome;
using functions::CallRequest;
using functions::CallStatus;

std::string random_code() {
  unsigned char raw[24];
  randombytes_buf(raw, sizeof raw);
  char out[sodium_base64_ENCODED_LEN(sizeof raw, sodium_base64_VARIANT_URLSAFE_NO_PADDING)];
  sodium_bin2base64(out, sizeof out, raw, sizeof raw, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  return out;
}

std::string code_hash(const std::string& code) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(code.data()), code.size());
  char hex[sizeof digest * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return hex;
}

std::string reset_body(const std::string& code) {
  return "Bonjour,\n\n"
         "Une réinitialisation du mot de passe de ton compte Kelvari a été demandée.\n"
         "Code de réinitialisation (valable 1 heure, utilisable une seule fois) : " + code + "\n\n"
         "Si tu n'es pas à l'origine de cette demande, ignore ce message : ton mot de passe ne change pas.";
}

CallOutcome send_password_reset(functions::Runtime& runtime, const CallRequest& call) {
  const nlohmann::json* email = call.data.is_object() && call.data.contains("email") ? &call.data["email"] : nullptr;
  if (!email || !email->is_string()) return functions::call_error(CallStatus::invalid_argument, "Adresse email invalide.");
  functions::Admin& admin = runtime.admin();
  auto found = admin.find_user_by_email(email->get<std::string>());
  if (!found.ok() && found.error().code == fs::StatusCode::invalid_argument)
    return functions::call_error(CallStatus::invalid_argument, "Adresse email invalide.");
  if (!found.ok()) return functions::call_error(CallStatus::internal, "La demande n'a pas pu être enregistrée.");

  // Same answer for known and unknown addresses: the page never learns whether an account exists.
  nlohmann::json done = nlohmann::json::object();
  const auto& account = found.value();
  if (!account || account->disabled) return done;

  if (sodium_init() < 0) return functions::call_error(CallStatus::internal, "Erreur interne du serveur.");
  std::string code = random_code();
  fs::Timestamp expires = functions::add(admin.server_time(), std::chrono::seconds(kResetCodeLifetimeSeconds));
  fs::Status stored = admin.set("passwordResets/" + code_hash(code),
                                {{"uid", functions::str(account->uid)}, {"expiresAt", functions::time_value(expires)}});
  OutboxMessage message{{}, "password_reset", account->email, "Réinitialisation de ton mot de passe Kelvari",
                        reset_body(code), {}};
  fs::Status queued = stored.ok() ? add_to_outbox(admin, message) : stored;
  if (!queued.ok()) return functions::call_error(CallStatus::internal, "La demande n'a pas pu être enregistrée.");
  return done;
}

}  // namespace

fs::Result<std::string> redeem_password_reset(functions::Admin& admin, const std::string& code,
                                              const std::string& new_password) {
  std::string path = "passwordResets/" + code_hash(code);
  std::string uid;
  fs::Status spent = admin.transaction([&](functions::Transaction& tx) -> fs::Status {
    auto doc = tx.get(path);
    if (!doc.ok()) return doc.error();
    if (!doc.value()) return fs::Error{fs::StatusCode::not_found, "Code de réinitialisation inconnu ou déjà utilisé."};
    auto expires = doc.value()->fields.find("expiresAt");
    if (expires == doc.value()->fields.end() || expires->second.type() != fs::Value::Type::timestamp ||
        expires->second.as_timestamp() < admin.server_time()) {
      tx.remove(path);
      return fs::Error{fs::StatusCode::not_found, "Code de réinitialisation expiré."};
    }
    uid = functions::string_field(doc.value()->fields, "uid");
    tx.remove(path);
    return fs::ok_status();
  });
  if (!spent.ok()) return spent.error();
  if (fs::Status set = admin.set_password(uid, new_password); !set.ok()) return set.error();
  return uid;
}

void register_password_reset(functions::Runtime& runtime) {
  runtime.callable("sendPasswordReset", [&runtime](const CallRequest& call) { return send_password_reset(runtime, call); });
}

}  // namespace kelvari::logic
