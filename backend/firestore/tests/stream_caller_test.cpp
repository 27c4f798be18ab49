// Stream credentials: the Authorization header of a handshake, and the later re-checks that
// stop a stream whose account was deleted while it stayed open.
#include "firestore/stream_caller.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "auth/account_store.h"
#include "auth/token_issuer.h"

namespace kelvari::firestore {
namespace {

// Walks one account through its life: a token minted for it is accepted in a header, a re-check
// passes while the account exists, and the same check refuses once the account is removed.
TEST(StreamCallerTest, HeadersAndRechecksFollowTheAccount) {
  std::random_device rd;
  const auto dir = std::filesystem::temp_directory_path() / ("kelvari-caller-" + std::to_string(rd()));
  std::filesystem::create_directories(dir);
  {
    auto accounts = auth::AccountStore::open(dir);
    ASSERT_TRUE(accounts) << accounts.error().message();
    auto account = (*accounts)->create({"ann@example.test", "secret-pw-1", "ann", {{"orgId", "o1"}}, "Ann"});
    ASSERT_TRUE(account) << account.error().message();
    const auto key = auth::TokenKey::from_bytes(std::string(32, 'k'));
    // The verifier shares the account store with the test, so the later `remove()` is visible to
    // it.
    auto tokens = std::make_shared<auth::TokenVerifier>(key, "demo-kv", *accounts);
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch()).count();
    const std::string header = "Bearer " + auth::TokenIssuer(key, "demo-kv").mint(*account, now, now);

    struct Case {
      std::string authorization;
      bool has_caller;
      bool refused;
    };
    // An empty header is neither a caller nor an error. The last token is well formed and names
    // the real account and project, but is signed with another key, so its signature alone must
    // get it refused.
    const Case cases[] = {
        {"", false, false},
        {header, true, false},
        {"Bearer not.a.token", false, true},
        {"Bearer " + auth::TokenIssuer(auth::TokenKey::from_bytes(std::string(32, 'x')), "demo-kv").mint(*account, now, now),
         false, true},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.authorization);
      auto who = caller_from_authorization(*tokens, c.authorization);
      EXPECT_EQ(who.caller.has_value(), c.has_caller);
      EXPECT_EQ(who.error.has_value(), c.refused);
      if (who.error) EXPECT_EQ(who.error->code(), StatusCode::unauthenticated);
      if (who.caller) EXPECT_EQ(who.caller->org_id, std::optional<std::string>("o1"));
    }

    auto who = caller_from_authorization(*tokens, header);
    // An interval of zero makes each call verify in full. With the default of two seconds, the
    // check right after the removal could fall back on the expiry alone and still pass.
    auto check = token_recheck(tokens, header, who.caller, std::chrono::milliseconds(0));
    EXPECT_FALSE(check().has_value());
    ASSERT_TRUE((*accounts)->remove("ann"));
    const auto refusal = check();
    ASSERT_TRUE(refusal.has_value());
    EXPECT_TRUE(check().has_value());  // stays refused
    EXPECT_FALSE(token_recheck(tokens, "", std::nullopt)().has_value());
  }
  // Runs after the block above has ended, so the account store and the verifier are gone before
  // their folder is deleted.
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kelvari::firestore
