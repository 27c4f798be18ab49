// `resendInvitation` on a real store: every refusal by its code, the reminder record, the
// renewal of an expired invitation, the 24-hour limits, the outbox mail and the mail command.
#include <fstream>

#include "logic/invitations.h"
#include "logic/outbox.h"
#include "runtime_fixture.h"

namespace kelvari::logic {
namespace {

using functions::CallRequest;
using functions::CallStatus;
using functions::flag;
using functions::num;
using functions::str;
using fs::Value;

constexpr std::int64_t kNow = 1797238800;  // Monday 14 December 2026, 09:00 UTC
constexpr std::int64_t kHour = 3600;

// Each test starts with three active members, an inactive one, and an invitation in each state
// that matters. Calls go through the runtime as a client's would, and the tests then read the
// invitation document and the outbox for the effects.
class Invitations : public testing::RuntimeFixture {
 protected:
  Invitations() : RuntimeFixture({kNow, 0}) {
    register_invitations(*runtime_);
    // EXPECT is used here because a constructor cannot use the ASSERT macros, which return from
    // the function.
    EXPECT_TRUE(admin().set("orgs/o1", {{"name", str("Kelvari Démo")}}).ok());
    member("u1");
    member("u2");
    member("u3");
    member("gone", false);
    // "open" has 36 hours left, enough to remain valid after the 24-hour jump in the limits test.
    // "late" still says pending although its date passed an hour ago, unlike "expired", whose
    // status was already updated.
    invitation("open", "pending", kNow + 36 * kHour);
    invitation("late", "pending", kNow - kHour);
    invitation("expired", "expired", kNow - 48 * kHour);
    invitation("accepted", "accepted", kNow + 48 * kHour);
    invitation("rejected", "rejected", kNow + 48 * kHour);
  }
  void member(const std::string& uid, bool active = true) {
    ASSERT_TRUE(admin().set("orgs/o1/users/" + uid, {{"displayName", str("Nom " + uid)}, {"isActive", flag(active)}}).ok());
  }
  void invitation(const std::string& id, const std::string& status, std::int64_t expires) {
    ASSERT_TRUE(admin().set("orgs/o1/invitations/" + id,
                            {{"email", str(id + "@exemple.fr")}, {"firstName", str("Camille")}, {"status", str(status)},
                             {"expiresAt", Value::timestamp({expires, 0})}, {"remindersSent", Value::array({})},
                             {"manualRemindersSent", Value::array({})}, {"renewCount", num(0)}})
                    .ok());
  }
  // org is the organisation the caller belongs to and is independent of the orgId in data, so the
  // two can disagree. Without a uid no caller is set at all and org is ignored.
  functions::CallOutcome call(std::optional<std::string> uid, nlohmann::json data, std::optional<std::string> org = "o1") {
    CallRequest r;
    r.name = "resendInvitation";
    if (uid) r.caller = auth::Caller{*uid, "", nlohmann::json::object(), org};
    r.data = std::move(data);
    return runtime_->call(r);
  }
  // The message is JSON and not a string, so a test can send a number. Left out, the key is absent
  // from the request.
  static nlohmann::json ask(const std::string& id, std::optional<nlohmann::json> message = std::nullopt) {
    nlohmann::json j = {{"orgId", "o1"}, {"invitationId", id}};
    if (message) j["customMessage"] = *message;
    return j;
  }
  fs::Map invitation_doc(const std::string& id) { return doc("orgs/o1/invitations/" + id).value(); }
  size_t reminders(const std::string& id) { return invitation_doc(id).at("manualRemindersSent").as_array().size(); }
};

TEST_F(Invitations, RefusalsByCode) {
  struct Row {
    const char* what;
    std::optional<std::string> uid;
    std::optional<std::string> org;
    nlohmann::json data;
    CallStatus status;
  };
  // "gone" exists but is inactive, while "ghost" and "nobody" were never written. The row with 281
  // characters is one over the limit, and the call after the loop checks 280.
  const Row rows[] = {
      {"signed out", std::nullopt, "o1", ask("open"), CallStatus::unauthenticated},
      {"no ids", "u1", "o1", nlohmann::json::object(), CallStatus::invalid_argument},
      {"an id that is a path", "u1", "o1", ask("a/b"), CallStatus::invalid_argument},
      {"a number as id", "u1", "o1", {{"orgId", "o1"}, {"invitationId", 5}}, CallStatus::invalid_argument},
      {"281 characters", "u1", "o1", ask("open", std::string(281, 'a')), CallStatus::invalid_argument},
      {"a message that is not text", "u1", "o1", ask("open", 12), CallStatus::invalid_argument},
      {"another organisation", "u1", "o2", ask("open"), CallStatus::permission_denied},
      {"no organisation", "u1", std::nullopt, ask("open"), CallStatus::permission_denied},
      {"inactive caller", "gone", "o1", ask("open"), CallStatus::permission_denied},
      {"caller without profile", "ghost", "o1", ask("open"), CallStatus::permission_denied},
      {"missing invitation", "u1", "o1", ask("nobody"), CallStatus::not_found},
      {"accepted", "u1", "o1", ask("accepted"), CallStatus::failed_precondition},
      {"rejected", "u1", "o1", ask("rejected"), CallStatus::failed_precondition},
  };
  for (const Row& row : rows) {
    auto out = call(row.uid, row.data, row.org);
    ASSERT_FALSE(out.ok()) << row.what;
    EXPECT_EQ(out.error().status, row.status) << row.what;
  }
  // Refused calls must leave no trace. This is read before the accepted call below, which does
  // record a reminder.
  EXPECT_EQ(reminders("open"), 0u);
  EXPECT_EQ(list_outbox(admin()).value().size(), 0u);
  // u1 was refused many times above, so this success also shows that refusals do not count towards
  // the 24-hour limit.
  auto ok = call("u1", ask("open", std::string(280, 'a')));
  EXPECT_TRUE(ok.ok()) << "280 characters is the limit";
}

// With no mail command set in this test, the mail is looked for in the outbox.
TEST_F(Invitations, ReminderIsRecordedAndMailed) {
  auto out = call("u1", ask("open", "  Rejoins-nous, on t'attend !  "));
  ASSERT_TRUE(out.ok()) << out.error().message;
  EXPECT_EQ(out.result(), (nlohmann::json{{"success", true}}));
  auto inv = invitation_doc("open");
  // The reminder records who sent it and when, the two facts a limit per caller over 24 hours
  // needs.
  auto entry = inv.at("manualRemindersSent").as_array().at(0).as_map();
  EXPECT_EQ(entry.at("byUid").as_string(), "u1");
  EXPECT_EQ(entry.at("at").as_timestamp().seconds, kNow);
  EXPECT_EQ(inv.at("status").as_string(), "pending");
  EXPECT_EQ(inv.at("renewCount").as_integer(), 0) << "not expired: not renewed";
  auto mail = list_outbox(admin()).value();
  ASSERT_EQ(mail.size(), 1u);
  EXPECT_EQ(mail[0].kind, "invitation_reminder");
  EXPECT_EQ(mail[0].to, "open@exemple.fr");
  EXPECT_NE(mail[0].body.find("Bonjour Camille"), std::string::npos) << mail[0].body;
  EXPECT_NE(mail[0].body.find("Nom u1"), std::string::npos);
  // The message has to stand on a line of its own, without the spaces sent around it.
  EXPECT_NE(mail[0].body.find("\nRejoins-nous, on t'attend !\n"), std::string::npos) << "trimmed";
}

// A past date is enough for renewal, whatever the status says: "late" is renewed just like
// "expired". The seven days count from now and not from the old date, so both end at the same
// moment.
TEST_F(Invitations, ExpiredOnesAreRenewed) {
  for (const char* id : {"expired", "late"}) {
    ASSERT_TRUE(call("u1", ask(id)).ok()) << id;
    auto inv = invitation_doc(id);
    EXPECT_EQ(inv.at("status").as_string(), "pending") << id;
    EXPECT_EQ(inv.at("expiresAt").as_timestamp().seconds, kNow + 7 * 24 * kHour) << id;
    EXPECT_EQ(inv.at("renewCount").as_integer(), 1) << id;
  }
}

// Two limits overlap: one reminder per caller and three per invitation. u1, u2 and u3 succeed once
// each, and the two refused calls add nothing, which leaves three.
TEST_F(Invitations, LimitsOverTwentyFourHours) {
  ASSERT_TRUE(call("u1", ask("open")).ok());
  auto again = call("u1", ask("open"));
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().status, CallStatus::resource_exhausted) << "the same caller within 24 h";
  ASSERT_TRUE(call("u2", ask("open")).ok());
  ASSERT_TRUE(call("u3", ask("open")).ok());
  // The fourth caller must be new, otherwise the limit per caller would refuse the call and hide
  // the limit per invitation.
  member("u4");
  auto fourth = call("u4", ask("open"));
  ASSERT_FALSE(fourth.ok());
  EXPECT_EQ(fourth.error().status, CallStatus::resource_exhausted) << "3 in 24 h";
  EXPECT_EQ(reminders("open"), 3u);

  // After exactly 24 hours the old reminders no longer count, so the bound itself is already free.
  // The invitation still has 12 of its 36 hours left.
  clock_->advance(std::chrono::hours(24));
  EXPECT_TRUE(call("u1", ask("open")).ok()) << "a day later";
}

// A small script stands in for the mailer and saves its standard input to the path given as its
// argument, so the test sees exactly what the command receives.
TEST_F(Invitations, MailCommandGetsTheMessageWithoutAShell) {
  auto captured = dir_ / "mail.txt";
  auto mailer = dir_ / "mailer";
  {
    // The inner block closes the stream, so the script is complete on disk and no longer open for
    // writing when it is run.
    std::ofstream s(mailer);
    s << "#!/bin/sh\ncat > \"$1\"\n";
  }
  std::filesystem::permissions(mailer, std::filesystem::perms::owner_all);
  setenv("KELVARI_MAIL_COMMAND", (mailer.string() + " " + captured.string()).c_str(), 1);
  // A message made to look like a command or a header stays text.
  auto out = call("u1", ask("open", "$(touch pwned)\nBcc: tous@exemple.fr"));
  // The variable belongs to the whole process, so it is removed before the ASSERT, which could end
  // the test early and leave it set for later ones.
  unsetenv("KELVARI_MAIL_COMMAND");
  ASSERT_TRUE(out.ok()) << out.error().message;
  std::ifstream in(captured);
  std::string mail((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // rfind with position 0 can match only at the very start, so this is a prefix test: To and
  // Subject come first, in that order.
  EXPECT_EQ(mail.rfind("To: open@exemple.fr\nSubject: Rappel : ton invitation à rejoindre Kelvari Démo sur Kelvari\n", 0), 0u)
      << mail;
  // The first empty line ends the headers. The forged Bcc may appear after it as plain text but
  // not before.
  auto body = mail.find("\n\n");
  ASSERT_NE(body, std::string::npos);
  EXPECT_EQ(mail.substr(0, body).find("Bcc"), std::string::npos) << "no header from the message";
  EXPECT_NE(mail.find("$(touch pwned)"), std::string::npos);
  // Had a shell expanded the message, touch would have created this file in the working directory.
  EXPECT_FALSE(std::filesystem::exists("pwned"));
}

// /bin/false exits with an error, which stands for a mailer that fails. The expired invitation is
// used because both the reminder and the renewal then have to be undone.
TEST_F(Invitations, FailedMailIsInternalAndLeavesNoReminder) {
  setenv("KELVARI_MAIL_COMMAND", "/bin/false", 1);
  auto out = call("u1", ask("expired"));
  unsetenv("KELVARI_MAIL_COMMAND");
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(out.error().status, CallStatus::internal);
  auto inv = invitation_doc("expired");
  EXPECT_EQ(inv.at("manualRemindersSent").as_array().size(), 0u);
  EXPECT_EQ(inv.at("status").as_string(), "expired") << "the renewal is taken back";
  EXPECT_EQ(inv.at("renewCount").as_integer(), 0);
  // A reminder left behind would make this second call hit the limit per caller. The variable is
  // unset by now, so the failing command is no longer used.
  EXPECT_TRUE(call("u1", ask("expired")).ok()) << "the caller may try again at once";
}

}  // namespace
}  // namespace kelvari::logic
