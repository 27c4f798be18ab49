// The first callables end to end on a real store and account store in a temporary folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <sstream>

#include "logic/account_deletion.h"
#include "logic/features.h"
#include "logic/outbox.h"
#include "logic/password_reset.h"
#include "logic/reset_codes.h"
#include "storage/object_store.h"

namespace kelvari::logic {
namespace {

namespace stdfs = std::filesystem;
using functions::CallRequest;
using functions::CallStatus;
using functions::num;
using functions::str;

class FeaturesTest : public ::testing::Test {
 protected:
  FeaturesTest() {
    std::random_device rd;
    dir_ = stdfs::temp_directory_path() / ("kelvari-features-" + std::to_string(rd()) + std::to_string(rd()));
    stdfs::create_directories(dir_);
    store_ = std::shared_ptr<fs::DocumentStore>(fs::DocumentStore::open(dir_ / "firestore.sqlite").value());
    accounts_ = auth::AccountStore::open(dir_).value();
    clock_ = std::make_shared<functions::ManualClock>(fs::now_timestamp());
    objects_ = storage::ObjectStore::open(dir_).value();
    runtime_ = std::make_unique<functions::Runtime>(functions::LocalStores{store_, accounts_, objects_},
                                                   functions::RuntimeOptions{clock_, false, {}});
    register_features(*runtime_);
    auto lea = accounts_->create({"lea@demo.kelvari.test", "mot-de-passe-1", "u1", {{"orgId", "o1"}}, "Léa Martin"});
    EXPECT_TRUE(lea.ok());
  }
  ~FeaturesTest() override {
    runtime_.reset();
    store_.reset();
    accounts_.reset();
    std::error_code ec;
    stdfs::remove_all(dir_, ec);
  }
  CallRequest call(std::string name, nlohmann::json data, std::optional<std::string> uid = {}, std::optional<std::string> org = {}) {
    CallRequest r{std::move(name), std::nullopt, std::move(data)};
    if (uid) r.caller = auth::Caller{*uid, "", nlohmann::json::object(), org};
    return r;
  }
  bool exists(const std::string& path) { return runtime_->admin().get(path).value().has_value(); }
  fs::Map fields(const std::string& path) { return runtime_->admin().get(path).value()->fields; }

  stdfs::path dir_;
  std::shared_ptr<fs::DocumentStore> store_;
  std::shared_ptr<auth::AccountStore> accounts_;
  std::shared_ptr<functions::ManualClock> clock_;
  std::unique_ptr<functions::Runtime> runtime_;
  std::shared_ptr<storage::ObjectStore> objects_;
};

// The code a reset mail gives for typing, after "code … : ".
std::string code_in(const std::string& body) {
  auto at = body.find("ce code");
  at = body.find(" : ", at);
  return body.substr(at + 3, body.find('\n', at) - at - 3);
}

TEST_F(FeaturesTest, PasswordResetAnswersAlikeAndRecordsOnlyRealAccounts) {
  for (const char* email : {"lea@demo.kelvari.test", "  LEA@demo.kelvari.test ", "personne@demo.kelvari.test"}) {
    auto outcome = runtime_->call(call("sendPasswordReset", {{"email", email}}));
    ASSERT_TRUE(outcome.ok()) << email;
    EXPECT_EQ(outcome.result(), nlohmann::json::object()) << email;
  }
  for (nlohmann::json bad : {nlohmann::json::object(), nlohmann::json{{"email", 3}}, nlohmann::json{{"email", "pas-une-adresse"}}}) {
    auto outcome = runtime_->call(call("sendPasswordReset", bad));
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error().status, CallStatus::invalid_argument);
  }
  // The answer does not wait for the code: known and unknown addresses cost the same work.
  EXPECT_TRUE(list_outbox(runtime_->admin()).value().empty());
  runtime_->timers().run_due();
  auto outbox = list_outbox(runtime_->admin()).value();
  ASSERT_EQ(outbox.size(), 2u);
  EXPECT_EQ(outbox[0].to, "lea@demo.kelvari.test");
  EXPECT_EQ(outbox[0].kind, "password_reset");

  // The mail carries the app's link (no website is configured here) and the code for typing.
  const std::string code = code_in(outbox[0].body);
  ASSERT_EQ(code.size(), 19u) << outbox[0].body;
  EXPECT_NE(outbox[0].body.find("kelvari://app/reset-password?code=" + code + "\n"), std::string::npos) << outbox[0].body;

  // The code works once: the password changes, the old one stops working.
  const auto reset = [&](const std::string& typed, const std::string& password) {
    return runtime_->call(call("resetPassword", {{"code", typed}, {"newPassword", password}}));
  };
  auto first = reset(code, "nouveau-mot-de-passe");
  ASSERT_TRUE(first.ok()) << first.error().message;
  EXPECT_TRUE(accounts_->check_password("u1", "nouveau-mot-de-passe"));
  EXPECT_FALSE(accounts_->check_password("u1", "mot-de-passe-1"));
  auto again = reset(code, "encore-un-autre");
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().status, CallStatus::not_found);

  // A short password is refused before the code is spent; the other code expires after an hour.
  const std::string other = code_in(outbox[1].body);
  auto short_password = reset(other, "court");
  ASSERT_FALSE(short_password.ok());
  EXPECT_EQ(short_password.error().status, CallStatus::invalid_argument);
  EXPECT_EQ(short_password.error().message, "Le mot de passe doit contenir au moins 8 caractères.");
  clock_->advance(std::chrono::minutes(61));
  auto late = reset(other, "trop-tard-123");
  ASSERT_FALSE(late.ok());
  EXPECT_EQ(late.error().message, again.error().message);
  EXPECT_TRUE(accounts_->check_password("u1", "nouveau-mot-de-passe"));

  std::ostringstream out, err;
  EXPECT_EQ(run_outbox_command({"list", "--data", dir_.string()}, "/nonexistent", out, err), 0) << err.str();
  EXPECT_NE(out.str().find("to: lea@demo.kelvari.test"), std::string::npos);
  EXPECT_EQ(run_outbox_command({"send"}, dir_.string(), out, err), 2);
}

TEST_F(FeaturesTest, ResetCodeGuessesAreLimitedPerAddressAsSignIn) {
  ASSERT_TRUE(runtime_->call(call("sendPasswordReset", {{"email", "lea@demo.kelvari.test"}})).ok());
  runtime_->timers().run_due();
  const std::string code = code_in(list_outbox(runtime_->admin()).value().at(0).body);
  const auto reset = [&](const std::string& typed, const std::string& address) {
    CallRequest request = call("resetPassword", {{"code", typed}, {"newPassword", "nouveau-mot-de-passe"}});
    request.remote_address = address;
    return runtime_->call(request);
  };
  // Ten refused codes from one address (unknown ones: the real code keeps its own tries)...
  for (int i = 0; i < 10; ++i) EXPECT_EQ(reset("0000-0000-0000-000" + std::to_string(i), "10.0.0.7").error().status, CallStatus::not_found);
  // ...and that address is refused even the right code; another address is not.
  auto blocked = reset(code, "10.0.0.7");
  ASSERT_FALSE(blocked.ok());
  EXPECT_EQ(blocked.error().status, CallStatus::resource_exhausted);
  EXPECT_EQ(blocked.error().message, "Trop de tentatives. Réessayez dans quelques minutes.");
  EXPECT_TRUE(reset(code, "10.0.0.8").ok());
}

TEST(ResetLink, WebsiteWhenTheSettingNamesOneElseTheApp) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "kelvari://app/reset-password?code=AB12-CD34-EF56-GH78"},
      {"https://kelvari.example.org", "https://kelvari.example.org/reset-password?code=AB12-CD34-EF56-GH78"},
      {"https://kelvari.example.org/espace//", "https://kelvari.example.org/espace/reset-password?code=AB12-CD34-EF56-GH78"},
      {"http://127.0.0.1:8000", "http://127.0.0.1:8000/reset-password?code=AB12-CD34-EF56-GH78"},
      {"javascript:alert(1)", "kelvari://app/reset-password?code=AB12-CD34-EF56-GH78"},
      {"kelvari.example.org", "kelvari://app/reset-password?code=AB12-CD34-EF56-GH78"},
  };
  for (const auto& [setting, link] : cases) EXPECT_EQ(reset_link(setting, "AB12-CD34-EF56-GH78"), link) << setting;
}

TEST_F(FeaturesTest, PasswordResetsAreLimitedPerAccountAndPerAddressWithTheSameAnswer) {
  ASSERT_TRUE(accounts_->create({"paul@demo.kelvari.test", "mot-de-passe-2", "u2", {{"orgId", "o1"}}, "Paul"}).ok());
  auto request = [&](const char* email, const char* address) {
    CallRequest r = call("sendPasswordReset", {{"email", email}});
    r.remote_address = address;
    auto outcome = runtime_->call(r);
    EXPECT_TRUE(outcome.ok() && outcome.result() == nlohmann::json::object()) << email << " from " << address;
  };
  auto mails_to = [&](const std::string& to) {
    runtime_->timers().run_due();
    auto outbox = list_outbox(runtime_->admin()).value();
    std::size_t n = 0;
    for (const auto& m : outbox) n += m.to == to;
    return n;
  };
  // 3 per account per hour, from any addresses.
  for (const char* address : {"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4", "10.0.0.5"})
    request("lea@demo.kelvari.test", address);
  EXPECT_EQ(mails_to("lea@demo.kelvari.test"), 3u);
  // 10 per address per hour, whichever addresses they name.
  for (int i = 0; i < 10; ++i) request(("personne" + std::to_string(i) + "@demo.kelvari.test").c_str(), "10.0.0.9");
  request("paul@demo.kelvari.test", "10.0.0.9");
  EXPECT_EQ(mails_to("paul@demo.kelvari.test"), 0u);
  request("paul@demo.kelvari.test", "10.0.0.8");
  EXPECT_EQ(mails_to("paul@demo.kelvari.test"), 1u);
}

// The Identity Toolkit delete (the SDK's deleteUser()) erases what deleteMyAccount erases.
TEST_F(FeaturesTest, TheSignInServicesDeleteErasesTheMembersData) {
  functions::Admin& a = runtime_->admin();
  ASSERT_TRUE(a.set("orgs/o1/users/u1", {{"displayName", str("Léa Martin")}, {"ruviRodos", num(40)}}).ok());
  ASSERT_TRUE(a.set("orgs/o1/wallets/u1", {{"balance", num(40)}}).ok());
  ASSERT_TRUE(a.set("orgs/o1/users/u1/ledger/l1", {{"amount", num(40)}}).ok());
  ASSERT_TRUE(a.set("orgs/o1/wallPosts/p1", {{"authorUid", str("u1")}, {"authorName", str("Léa Martin")}}).ok());
  ASSERT_TRUE(objects_->put_bytes("b", "orgs/o1/users/u1/avatar/a.png", "png", {}, "u1").ok());
  EXPECT_EQ(member_eraser(*runtime_)->erase("u1", "o1"), std::nullopt);
  EXPECT_FALSE(exists("orgs/o1/users/u1"));
  EXPECT_FALSE(exists("orgs/o1/wallets/u1"));
  EXPECT_FALSE(exists("orgs/o1/users/u1/ledger/l1"));
  EXPECT_EQ(fields("orgs/o1/wallPosts/p1").at("authorName").as_string(), kAnonymousName);
  EXPECT_FALSE(objects_->metadata("b", "orgs/o1/users/u1/avatar/a.png").value());
  EXPECT_FALSE(accounts_->find_by_uid("u1"));
}

TEST_F(FeaturesTest, DeleteMyAccountErasesPersonalDataAndAnonymisesHistories) {
  functions::Admin& a = runtime_->admin();
  ASSERT_TRUE(a.set("orgs/o1/users/u1", {{"displayName", str("Léa Martin")}, {"ruviRodos", num(40)}}).ok());
  ASSERT_TRUE(a.set("orgs/o1/users/u2", {{"displayName", str("Paul Durand")}}).ok());
  ASSERT_TRUE(a.set("orgs/o1/wallets/u1", {{"balance", num(40)}}).ok());
  ASSERT_TRUE(a.set("orgs/o1/users/u1/notifications/n1", {{"type", str("gift_received")}}).ok());
  ASSERT_TRUE(a.set("orgs/o1/users/u1/notifications/n2", {{"type", str("weekly_reward")}}).ok());
  ASSERT_TRUE(a.set("orgs/o1/users/u1/ledger/l1", {{"amount", num(40)}}).ok());
  ASSERT_TRUE(a.set("orgs/o1/users/u2/notifications/n9", {{"type", str("gift_received")}}).ok());
  ASSERT_TRUE(a.set("orgs/o1/wallPosts/p1", {{"authorUid", str("u1")}, {"authorName", str("Léa Martin")},
                                            {"authorPhotoURL", str("http://x/a.png")}, {"content", str("Bonjour")}}).ok());
  ASSERT_TRUE(a.set("orgs/o1/wallPosts/p2", {{"authorUid", str("u2")}, {"authorName", str("Paul Durand")}}).ok());
  ASSERT_TRUE(a.set("orgs/o1/wallPosts/p2/comments/c1", {{"authorUid", str("u1")}, {"authorName", str("Léa Martin")}}).ok());
  ASSERT_TRUE(a.set("orgs/o1/gifts/g1", {{"senderUid", str("u2")}, {"senderName", str("Paul Durand")},
                                        {"receiverUid", str("u1")}, {"receiverName", str("Léa Martin")}}).ok());
  ASSERT_TRUE(a.set("orgs/o1/events/e1/rsvps/u1", {{"uid", str("u1")}, {"userName", str("Léa Martin")}}).ok());
  fs::Map preview_lea = {{"uid", str("u1")}, {"userName", str("Léa Martin")}, {"userPhotoURL", str("http://x/a.png")}};
  fs::Map preview_paul = {{"uid", str("u2")}, {"userName", str("Paul Durand")}};
  ASSERT_TRUE(a.set("orgs/o1/events/e1", {{"goingUids", fs::Value::array({str("u1"), str("u2")})},
                                         {"goingPreview", fs::Value::array({fs::Value::map(preview_lea), fs::Value::map(preview_paul)})}}).ok());

  ASSERT_TRUE(objects_->put_bytes("b", "orgs/o1/users/u1/avatar/avatar_1.png", "PNG", {}, "u1").ok());
  ASSERT_TRUE(objects_->put_bytes("b", "orgs/o1/users/u10/avatar/avatar_1.png", "PNG", {}, "u10").ok());

  // Refusals: no sign-in, no organisation. The payload never chooses whom to delete.
  EXPECT_EQ(runtime_->call(call("deleteMyAccount", {{"uid", "u2"}})).error().status, CallStatus::unauthenticated);
  EXPECT_EQ(runtime_->call(call("deleteMyAccount", {}, "u1")).error().status, CallStatus::permission_denied);
  auto outcome = runtime_->call(call("deleteMyAccount", {{"uid", "u2"}}, "u1", "o1"));
  ASSERT_TRUE(outcome.ok()) << outcome.error().message;

  for (const char* gone : {"orgs/o1/users/u1", "orgs/o1/wallets/u1", "orgs/o1/users/u1/notifications/n1",
                           "orgs/o1/users/u1/notifications/n2", "orgs/o1/users/u1/ledger/l1"})
    EXPECT_FALSE(exists(gone)) << gone;
  for (const char* kept : {"orgs/o1/users/u2", "orgs/o1/users/u2/notifications/n9", "orgs/o1/wallPosts/p1"})
    EXPECT_TRUE(exists(kept)) << kept;
  EXPECT_FALSE(accounts_->find_by_uid("u1"));
  EXPECT_FALSE(objects_->metadata("b", "orgs/o1/users/u1/avatar/avatar_1.png").value());
  EXPECT_TRUE(objects_->metadata("b", "orgs/o1/users/u10/avatar/avatar_1.png").value()) << "u10 is not below u1's folder";

  struct Expect {
    const char* path;
    const char* field;
    const char* value;
  };
  const Expect names[] = {
      {"orgs/o1/wallPosts/p1", "authorName", kAnonymousName},  {"orgs/o1/wallPosts/p1", "content", "Bonjour"},
      {"orgs/o1/wallPosts/p2", "authorName", "Paul Durand"},   {"orgs/o1/wallPosts/p2/comments/c1", "authorName", kAnonymousName},
      {"orgs/o1/gifts/g1", "receiverName", kAnonymousName},    {"orgs/o1/gifts/g1", "senderName", "Paul Durand"},
      {"orgs/o1/events/e1/rsvps/u1", "userName", kAnonymousName},
  };
  for (const auto& e : names) EXPECT_EQ(functions::string_field(fields(e.path), e.field), e.value) << e.path << " " << e.field;
  EXPECT_TRUE(fields("orgs/o1/wallPosts/p1").at("authorPhotoURL").is_null());
  fs::Map event = fields("orgs/o1/events/e1");
  const fs::Array& preview = event.at("goingPreview").as_array();
  EXPECT_EQ(functions::string_field(preview[0].as_map(), "userName"), kAnonymousName);
  EXPECT_TRUE(preview[0].as_map().at("userPhotoURL").is_null());
  EXPECT_EQ(functions::string_field(preview[1].as_map(), "userName"), "Paul Durand");

  // Running it again (a retry after a lost answer) is harmless.
  EXPECT_TRUE(erase_member(runtime_->admin(), "o1", "u1").ok());
}

TEST(ResetCodeFormat, TypedCodesReadAsTheirCanonicalForm) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"7KQ2-M9XH-T4RW-P3NB", "7KQ2M9XHT4RWP3NB"},
      {"7kq2 m9xh t4rw p3nb", "7KQ2M9XHT4RWP3NB"},
      {" 7KQ2M9XHT4RWP3NB ", "7KQ2M9XHT4RWP3NB"},
      {"O0IL-1111-2222-3333", "0011111122223333"},
      {"7KQ2-M9XH-T4RW-P3N", std::nullopt},     // one short
      {"7KQ2-M9XH-T4RW-P3NBX", std::nullopt},   // one too many
      {"7KQ2-M9XH-T4RW-P3NU", std::nullopt},    // U is not in the alphabet
      {"7KQ2_M9XH_T4RW_P3NB", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [typed, canonical] : cases) EXPECT_EQ(canonical_reset_code(typed), canonical) << typed;
}

TEST_F(FeaturesTest, ResetCodesAreSingleUseHashedAndExpire) {
  ResetCodeStore codes(runtime_->admin());
  auto code = codes.issue("u1");
  ASSERT_TRUE(code.ok()) << code.error().message();
  ASSERT_EQ(code.value().size(), 19u);
  EXPECT_EQ(code.value()[4], '-');
  // The entry is named by the first half; the secret half is nowhere in it.
  const std::string canonical = *canonical_reset_code(code.value());
  auto entries = runtime_->admin().list(kResetCodeCollection).value();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].path.last(), canonical.substr(0, 8));
  for (const auto& [name, value] : entries[0].fields)
    if (value.type() == fs::Value::Type::string) EXPECT_EQ(value.as_string().find(canonical.substr(8)), std::string::npos) << name;

  // Typed loosely, it works once.
  std::string typed = code.value();
  for (char& c : typed) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  auto redeemed = codes.redeem(typed);
  ASSERT_TRUE(redeemed.ok()) << redeemed.error().message();
  EXPECT_EQ(redeemed.value(), "u1");
  EXPECT_EQ(codes.redeem(code.value()).error().code(), StatusCode::not_found);
  EXPECT_TRUE(runtime_->admin().list(kResetCodeCollection).value().empty());

  // Valid for an hour, and gone after it.
  auto late = codes.issue("u1").value();
  auto in_time = codes.issue("u1").value();
  clock_->advance(std::chrono::minutes(59));
  EXPECT_TRUE(codes.redeem(in_time).ok());
  clock_->advance(std::chrono::minutes(2));
  EXPECT_EQ(codes.redeem(late).error().code(), StatusCode::not_found);
  EXPECT_TRUE(runtime_->admin().list(kResetCodeCollection).value().empty());
}

TEST_F(FeaturesTest, FiveWrongSecretsVoidAResetCode) {
  ResetCodeStore codes(runtime_->admin());
  const auto wrong_secret = [](std::string code) {
    code.back() = code.back() == '0' ? '1' : '0';
    return code;
  };
  // (wrong tries first, then whether the right code still works)
  for (const auto& [wrong_tries, still_works] : {std::pair{4, true}, std::pair{5, false}, std::pair{9, false}}) {
    SCOPED_TRACE(wrong_tries);
    const std::string code = codes.issue("u1").value();
    const std::string other = codes.issue("u1").value();
    for (int i = 0; i < wrong_tries; ++i) EXPECT_EQ(codes.redeem(wrong_secret(code)).error().code(), StatusCode::not_found);
    EXPECT_EQ(codes.redeem(code).ok(), still_works);
    // Tries against one code never touch another.
    EXPECT_TRUE(codes.redeem(other).ok());
  }
  // Unknown and malformed codes get the same answer.
  EXPECT_EQ(codes.redeem("0000-0000-0000-0000").error().message(), codes.redeem("n'importe quoi").error().message());
}

}  // namespace
}  // namespace kelvari::logic
