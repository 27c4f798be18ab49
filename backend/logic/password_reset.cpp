#include "logic/password_reset.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "functions/address_limiter.h"
#include "logic/features.h"
#include "logic/outbox.h"
#include "logic/reset_codes.h"
#include "logic/reset_request_limiter.h"

namespace kelvari::logic {

namespace {

using functions::CallOutcome;
using functions::CallRequest;
using functions::CallStatus;

constexpr std::size_t kMaxPasswordLength = 4096;  // the accounts' own bound

std::string reset_body(const std::string& link, const std::string& code) {
  return "Bonjour,\n\n"
         "Une réinitialisation du mot de passe de ton compte Kelvari a été demandée.\n"
         "Pour choisir un nouveau mot de passe, ouvre ce lien (valable 1 heure, utilisable une seule fois) :\n" +
         link +
         "\n\n"
         "Ou saisis ce code sur la page « Nouveau mot de passe » : " +
         code +
         "\n\n"
         "Si tu n'es pas à l'origine de cette demande, ignore ce message : ton mot de passe ne change pas.";
}

const std::string* string_argument(const nlohmann::json& data, const char* name) {
  if (!data.is_object()) return nullptr;
  const auto found = data.find(name);
  return found != data.end() && found->is_string() ? found->get_ptr<const std::string*>() : nullptr;
}

// Records a one-time code for the account and its mail in the outbox.
Status issue_reset_mail(functions::Admin& admin, const std::string& public_url, const std::string& uid,
                            const std::string& to) {
  auto code = ResetCodeStore(admin).issue(uid);
  if (!code.ok()) return code.error();
  OutboxMessage message{{}, "password_reset", to, "Réinitialisation de ton mot de passe Kelvari",
                        reset_body(reset_link(public_url, code.value()), code.value()), {}};
  return add_to_outbox(admin, message);
}

CallOutcome send_password_reset(functions::Runtime& runtime, ResetRequestLimiter& limiter, const std::string& public_url,
                                const CallRequest& call) {
  functions::Admin& admin = runtime.admin();
  const std::string* email = string_argument(call.data, "email");
  if (!email) return functions::call_error(CallStatus::invalid_argument, "Adresse email invalide.");
  auto found = admin.find_user_by_email(*email);
  if (!found.ok() && found.error().code() == StatusCode::invalid_argument)
    return functions::call_error(CallStatus::invalid_argument, "Adresse email invalide.");
  if (!found.ok()) return functions::call_error(CallStatus::internal, "La demande n'a pas pu être enregistrée.");

  // The same answer, after the same work, for known and unknown addresses and over the limits:
  // neither the answer nor its time tells whether an account exists. The mail is recorded right
  // after the answer, on the timer thread.
  const auto& account = found.value();
  bool admitted = limiter.admit(account ? "uid:" + account->uid : "email:" + *email, call.remote_address);
  if (admitted && account && !account->disabled) {
    runtime.timers().at(admin.server_time(), "passwordReset", [&admin, public_url, uid = account->uid, to = account->email] {
      Status issued = issue_reset_mail(admin, public_url, uid, to);
      if (!issued.ok()) std::fprintf(stderr, "[sendPasswordReset] %s\n", issued.message().c_str());
    });
  }
  return nlohmann::json::object();
}

CallOutcome reset_password(functions::Admin& admin, functions::FailureLimiter& failures, const CallRequest& call) {
  const std::string* code = string_argument(call.data, "code");
  const std::string* password = string_argument(call.data, "newPassword");
  if (!code || !password) return functions::call_error(CallStatus::invalid_argument, "Code et nouveau mot de passe requis.");
  if (password->size() < kMinResetPasswordLength)
    return functions::call_error(CallStatus::invalid_argument, "Le mot de passe doit contenir au moins 8 caractères.");
  if (password->size() > kMaxPasswordLength)
    return functions::call_error(CallStatus::invalid_argument, "Le mot de passe est trop long.");

  const std::string address = "address:" + call.remote_address;
  if (failures.blocked(address))
    return functions::call_error(CallStatus::resource_exhausted, "Trop de tentatives. Réessayez dans quelques minutes.");
  auto uid = ResetCodeStore(admin).redeem(*code);
  if (!uid.ok()) {
    if (uid.error().code() != StatusCode::not_found)
      return functions::call_error(CallStatus::internal, "Le mot de passe n'a pas pu être changé.");
    failures.record(address);
    return functions::call_error(CallStatus::not_found, uid.error().message());
  }
  // The code is spent; the account may have gone since it was issued.
  if (!admin.set_password(uid.value(), *password).ok())
    return functions::call_error(CallStatus::not_found, "Ce code n'est pas ou plus valable.");
  return nlohmann::json::object();
}

std::string public_url_setting() {
  const char* value = std::getenv(kPublicUrlSetting);
  return value != nullptr ? value : "";
}

}  // namespace

std::string reset_link(const std::string& public_url, const std::string& code) {
  std::string base = public_url;
  while (!base.empty() && base.back() == '/') base.pop_back();
  const bool website = base.rfind("https://", 0) == 0 || base.rfind("http://", 0) == 0;
  return (website ? base : std::string("kelvari://app")) + "/reset-password?code=" + code;
}

void register_password_reset(functions::Runtime& runtime, std::shared_ptr<ResetRequestLimiter> limiter) {
  const std::string public_url = public_url_setting();
  functions::Admin& admin = runtime.admin();
  runtime.callable("sendPasswordReset", [&runtime, limiter, public_url](const CallRequest& call) {
    return send_password_reset(runtime, *limiter, public_url, call);
  });
  auto failures = functions::make_sign_in_address_limiter();
  runtime.callable("resetPassword", [&admin, failures](const CallRequest& call) { return reset_password(admin, *failures, call); });
}

}  // namespace kelvari::logic
