#include "auth/auth_routes.h"

#include <chrono>

#include "auth/account_store.h"
#include "core/rate_limiter.h"
#include "auth/token_issuer.h"
#include "auth/token_verifier.h"
#include "module/account_eraser.h"

namespace kelvari::auth {
namespace {

using nlohmann::json;
using Exchange = std::shared_ptr<http::Exchange>;

std::int64_t now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The SDK reads only error.message: "CODE" or "CODE : text" (the text becomes the JS message).
void fail(const Exchange& exchange, std::string_view code, std::string_view text = {}, int status = 400) {
  std::string message(code);
  if (!text.empty()) message += " : " + std::string(text);
  json body{{"error",
             {{"code", status},
              {"message", message},
              {"errors", json::array({{{"message", message}, {"domain", "global"}, {"reason", "invalid"}}})}}}};
  exchange->respond(http::Response::json(status, body.dump()));
}

// The Identity Toolkit name of a store failure; failures without one (the database) are internal.
std::string_view wire_code(const Status& status) {
  return status.reason().empty() ? std::string_view("INTERNAL_ERROR") : std::string_view(status.reason());
}

void ok(const Exchange& exchange, const json& body) {
  exchange->respond(http::Response::json(200, body.dump()));
}

std::optional<std::string> string_field(const json& body, const char* name) {
  auto found = body.find(name);
  if (found == body.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

json provider_info(const Account& account) {
  json info{{"providerId", "password"}, {"rawId", account.email}, {"email", account.email},
            {"federatedId", account.email}};
  if (!account.display_name.empty()) info["displayName"] = account.display_name;
  if (!account.photo_url.empty()) info["photoUrl"] = account.photo_url;
  return json::array({info});
}

// The user record of accounts:lookup. Timestamps are strings of epoch milliseconds: the SDK's
// persisted-user check rejects numbers on the next page load. "passwordHash" only signals that
// the account has a password; the real hash never leaves the store.
json user_record(const Account& account) {
  json user{{"localId", account.uid},
            {"email", account.email},
            {"emailVerified", account.email_verified},
            {"passwordHash", "UkVEQUNURUQ="},
            {"passwordUpdatedAt", account.valid_since_ms != 0 ? account.valid_since_ms : account.created_at_ms},
            {"providerUserInfo", provider_info(account)},
            {"validSince", std::to_string(account.valid_since_ms / 1000)},
            {"createdAt", std::to_string(account.created_at_ms)},
            {"lastLoginAt", std::to_string(account.last_login_at_ms != 0 ? account.last_login_at_ms
                                                                         : account.created_at_ms)}};
  if (!account.display_name.empty()) user["displayName"] = account.display_name;
  if (!account.photo_url.empty()) user["photoUrl"] = account.photo_url;
  if (account.disabled) user["disabled"] = true;
  if (!account.claims.empty()) user["customAttributes"] = account.claims.dump();
  return user;
}

class IdentityService {
 public:
  IdentityService(backend::ModuleContext& context, std::shared_ptr<TokenIssuer> issuer, AuthOptions options)
      : accounts_(context.accounts),
        verifier_(context.tokens),
        issuer_(std::move(issuer)),
        log_(context.log),
        services_(context.services),
        limiter_(options.max_failures, options.failure_window) {}

  void identity_toolkit(const Exchange& exchange) {
    const std::string method = exchange->request().path_param("method");
    json body = json::parse(exchange->request().body, nullptr, false);
    if (!body.is_object()) return fail(exchange, "INVALID_JSON", "the request body is not a JSON object");
    if (method == "accounts:signInWithPassword") return sign_in(exchange, body);
    if (method == "accounts:lookup") return lookup(exchange, body);
    if (method == "accounts:update") return update(exchange, body);
    if (method == "accounts:delete") return remove(exchange, body);
    if (method == "accounts:signUp")
      return fail(exchange, "OPERATION_NOT_ALLOWED", "Accounts are created by an administrator");
    if (method == "accounts:sendOobCode")
      return fail(exchange, "OPERATION_NOT_ALLOWED", "Password reset e-mails are requested through the application");
    fail(exchange, "NOT_FOUND", "unknown method " + method, 404);
  }

  void refresh(const Exchange& exchange) {
    const std::string& raw = exchange->request().body;
    std::string grant_type, token;
    if (!raw.empty() && raw.front() == '{') {
      json body = json::parse(raw, nullptr, false);
      if (body.is_object()) {
        grant_type = string_field(body, "grant_type").value_or(string_field(body, "grantType").value_or(""));
        token = string_field(body, "refresh_token").value_or(string_field(body, "refreshToken").value_or(""));
      }
    } else {
      auto form = http::QueryParams::parse(raw);
      grant_type = form.get("grant_type").value_or("");
      token = form.get("refresh_token").value_or("");
    }
    if (grant_type != "refresh_token") return fail(exchange, "INVALID_GRANT_TYPE");
    if (token.empty()) return fail(exchange, "MISSING_REFRESH_TOKEN");
    auto grant = accounts_->find_refresh_token(token);
    if (!grant) return fail(exchange, "INVALID_REFRESH_TOKEN");
    auto account = accounts_->find_by_uid(grant->uid);
    if (!account) return fail(exchange, "USER_NOT_FOUND");
    if (account->disabled) return fail(exchange, "USER_DISABLED");
    if (grant->issued_at_ms < account->valid_since_ms) return fail(exchange, "TOKEN_EXPIRED");
    std::string id_token = issuer_->mint(*account, grant->auth_time_s, now_seconds());
    ok(exchange, {{"access_token", id_token},
                  {"expires_in", std::to_string(kIdTokenLifetimeSeconds)},
                  {"token_type", "Bearer"},
                  {"refresh_token", token},
                  {"id_token", id_token},
                  {"user_id", account->uid},
                  {"project_id", issuer_->project_id()}});
  }

 private:
  // New ID token + refresh token for a session that signed in at `auth_time_s`.
  std::optional<json> session_tokens(const Account& account, std::int64_t auth_time_s) {
    auto refresh_token = accounts_->issue_refresh_token(account.uid, auth_time_s);
    if (!refresh_token) return std::nullopt;
    return json{{"idToken", issuer_->mint(account, auth_time_s, now_seconds())},
                {"refreshToken", *refresh_token},
                {"expiresIn", std::to_string(kIdTokenLifetimeSeconds)}};
  }

  void sign_in(const Exchange& exchange, const json& body) {
    std::string email = normalize_email(string_field(body, "email").value_or(""));
    if (email.empty()) return fail(exchange, "INVALID_EMAIL");
    std::string password = string_field(body, "password").value_or("");
    if (password.empty()) return fail(exchange, "MISSING_PASSWORD");
    // Failures count per account only: every local page shares one address, so counting per
    // address would let one person's typos lock out colleagues typing their right password.
    // The key is the address as typed, whether or not it has an account.
    const std::string account_key = "email:" + email;
    if (limiter_.blocked(account_key))
      return fail(exchange, "TOO_MANY_ATTEMPTS_TRY_LATER",
                  "Too many unsuccessful sign-in attempts. Please try again later.");
    auto account = accounts_->find_by_email(email);
    // An unknown address costs the same hash verification as a wrong password and gets the same
    // answer: neither the answer nor its time tells which addresses have an account.
    bool password_ok = account ? accounts_->check_password(account->uid, password)
                               : (accounts_->check_dummy_password(password), false);
    if (!password_ok) {
      limiter_.record(account_key);
      if (log_) log_->info("auth", "failed sign-in for " + email + " from " + exchange->request().remote_address);
      return fail(exchange, "INVALID_LOGIN_CREDENTIALS");
    }
    if (account->disabled) return fail(exchange, "USER_DISABLED");
    limiter_.clear(account_key);
    accounts_->record_login(account->uid);
    auto tokens = session_tokens(*account, now_seconds());
    if (!tokens) return fail(exchange, "INTERNAL_ERROR", "cannot store the session", 500);
    json response = *tokens;
    response["kind"] = "identitytoolkit#VerifyPasswordResponse";
    response["localId"] = account->uid;
    response["email"] = account->email;
    response["displayName"] = account->display_name;
    response["registered"] = true;
    ok(exchange, response);
  }

  // The account behind the request's idToken, or an error already sent.
  struct Session {
    Account account;
    std::int64_t auth_time_s = 0;
  };
  std::optional<Session> session_of(const Exchange& exchange, const json& body) {
    auto caller = verifier_->verify(string_field(body, "idToken").value_or(""));
    if (!caller) {
      const auto& reason = caller.error().reason();
      fail(exchange, reason == "MISSING_TOKEN" ? "MISSING_ID_TOKEN" : reason);
      return std::nullopt;
    }
    auto account = accounts_->find_by_uid(caller->uid);
    if (!account) {
      fail(exchange, "USER_NOT_FOUND");
      return std::nullopt;
    }
    if (account->disabled) {
      fail(exchange, "USER_DISABLED");
      return std::nullopt;
    }
    std::int64_t issued_at = caller->claims.value("iat", std::int64_t{0});
    if (issued_before_valid(issued_at, *account)) {
      fail(exchange, "TOKEN_EXPIRED");
      return std::nullopt;
    }
    return Session{std::move(*account), caller->claims.value("auth_time", issued_at)};
  }

  void lookup(const Exchange& exchange, const json& body) {
    auto session = session_of(exchange, body);
    if (!session) return;
    ok(exchange, {{"kind", "identitytoolkit#GetAccountInfoResponse"},
                  {"users", json::array({user_record(session->account)})}});
  }

  void update(const Exchange& exchange, const json& body) {
    auto session = session_of(exchange, body);
    if (!session) return;
    const std::string& uid = session->account.uid;
    auto deleted = [&](const char* attribute) {
      auto list = body.find("deleteAttribute");
      if (list == body.end() || !list->is_array()) return false;
      for (const auto& item : *list)
        if (item.is_string() && item.get<std::string>() == attribute) return true;
      return false;
    };
    // A field set to null (or listed in deleteAttribute) clears it; an absent field stays.
    auto profile_field = [&](const char* name, const char* attribute) -> std::optional<std::string> {
      if (deleted(attribute)) return std::string{};
      auto found = body.find(name);
      if (found == body.end()) return std::nullopt;
      if (found->is_null()) return std::string{};
      if (found->is_string()) return found->get<std::string>();
      return std::nullopt;
    };
    auto display_name = profile_field("displayName", "DISPLAY_NAME");
    auto photo_url = profile_field("photoUrl", "PHOTO_URL");
    if (display_name && display_name->size() > 256) return fail(exchange, "INVALID_DISPLAY_NAME");
    if (photo_url && photo_url->size() > 2048) return fail(exchange, "INVALID_PHOTO_URL");

    std::int64_t auth_time_s = session->auth_time_s;
    if (auto email = string_field(body, "email")) {
      auto status = accounts_->set_email(uid, *email);
      if (!status) return fail(exchange, wire_code(status));
    }
    if (auto password = string_field(body, "password")) {
      auto status = accounts_->set_password(uid, *password);
      if (!status) return fail(exchange, wire_code(status), status.message());
      auth_time_s = now_seconds();  // a password change counts as a fresh sign-in
    }
    if (display_name || photo_url) {
      auto status = accounts_->update_profile(uid, display_name, photo_url);
      if (!status) return fail(exchange, wire_code(status));
    }
    auto account = accounts_->find_by_uid(uid);
    if (!account) return fail(exchange, "USER_NOT_FOUND");
    json response{{"kind", "identitytoolkit#SetAccountInfoResponse"},
                  {"localId", account->uid},
                  {"email", account->email},
                  {"displayName", account->display_name},
                  {"photoUrl", account->photo_url},
                  {"emailVerified", account->email_verified},
                  {"passwordHash", "UkVEQUNURUQ="},
                  {"providerUserInfo", provider_info(*account)}};
    if (body.value("returnSecureToken", false) || body.contains("password")) {
      auto tokens = session_tokens(*account, auth_time_s);
      if (!tokens) return fail(exchange, "INTERNAL_ERROR", "cannot store the session", 500);
      response.update(*tokens);
    }
    ok(exchange, response);
  }

  void remove(const Exchange& exchange, const json& body) {
    auto session = session_of(exchange, body);
    if (!session) return;
    if (auto eraser = services_.get<backend::AccountEraser>()) {
      auto org = session->account.claims.find("orgId");
      std::string org_id = org != session->account.claims.end() && org->is_string() ? org->get<std::string>() : "";
      if (auto failed = eraser->erase(session->account.uid, org_id)) return fail(exchange, "INTERNAL_ERROR", *failed, 500);
    } else if (auto status = accounts_->remove(session->account.uid); !status) {
      return fail(exchange, wire_code(status));
    }
    if (log_) log_->info("auth", "account " + session->account.uid + " deleted by its owner");
    ok(exchange, {{"kind", "identitytoolkit#DeleteAccountResponse"}});
  }

  std::shared_ptr<AccountStore> accounts_;
  std::shared_ptr<TokenVerifier> verifier_;
  std::shared_ptr<TokenIssuer> issuer_;
  backend::Logger* log_;
  backend::ServiceRegistry& services_;
  fs::RateLimiter limiter_;
};

}  // namespace

void register_auth_routes(http::Router& router, backend::ModuleContext& context, AuthOptions options) {
  auto service = std::make_shared<IdentityService>(context, context.services.get<TokenIssuer>(), options);
  const http::RouteOptions small{.max_body_bytes = 1024 * 1024};
  router.add("POST", "/identitytoolkit.googleapis.com/v1/{method}",
             [service](const Exchange& exchange) { service->identity_toolkit(exchange); }, small);
  router.add("POST", "/securetoken.googleapis.com/v1/token",
             [service](const Exchange& exchange) { service->refresh(exchange); }, small);
  router.add("GET", "/identitytoolkit.googleapis.com/v2/passwordPolicy", [](const Exchange& exchange) {
    ok(exchange, {{"customStrengthOptions", {{"minPasswordLength", 6}, {"maxPasswordLength", 4096}}},
                  {"allowedNonAlphanumericCharacters", json::array()},
                  {"enforcementState", "OFF"},
                  {"forceUpgradeOnSignin", false},
                  {"schemaVersion", 1}});
  });
  router.add("GET", "/identitytoolkit.googleapis.com/v2/recaptchaConfig", [](const Exchange& exchange) {
    ok(exchange, {{"recaptchaEnforcementState",
                   json::array({{{"provider", "EMAIL_PASSWORD_PROVIDER"}, {"enforcementState", "OFF"}}})}});
  });
}

}  // namespace kelvari::auth
