#include "kelvari/shell/app_link.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kelvari::shell {
namespace {

struct Case {
  std::string link;
  std::optional<std::string> target;  // none: refused
};

TEST(AppLink, OnlyPathsOfTheAppOriginAreAccepted) {
  const std::string at_limit = "kelvari://app/" + std::string(kMaxAppLinkBytes - 14, 'a');
  const Case cases[] = {
      {"kelvari://app/notifications", "/notifications"},
      {"kelvari://app/reset-password?code=AB12-cd34", "/reset-password?code=AB12-cd34"},
      {"kelvari://app/social/feed?post=x#comments", "/social/feed?post=x#comments"},
      {"KELVARI://APP/dashboard", "/dashboard"},
      {"kelvari://app", "/"},
      {"kelvari://app/", "/"},
      {"kelvari://app?x=1", "/?x=1"},
      {"kelvari://app/caf%C3%A9", "/caf%C3%A9"},
      {"kelvari://app/a/b.c/...d", "/a/b.c/...d"},
      {"kelvari://app/x?next=../y", "/x?next=../y"},  // a query is not a path
      {at_limit, "/" + std::string(kMaxAppLinkBytes - 14, 'a')},
      // other schemes and hosts
      {"https://app/notifications", std::nullopt},
      {"file:///etc/passwd", std::nullopt},
      {"kelvari:app/notifications", std::nullopt},
      {"kelvari:/app/notifications", std::nullopt},
      {"kelvari://evil.example/notifications", std::nullopt},
      {"kelvari://app.evil.example/", std::nullopt},
      {"kelvari://user@app/", std::nullopt},
      {"kelvari://app:80/", std::nullopt},
      {"kelvari:///notifications", std::nullopt},
      {"/notifications", std::nullopt},
      {"", std::nullopt},
      // stepping out of the path
      {"kelvari://app/../etc/passwd", std::nullopt},
      {"kelvari://app/a/..", std::nullopt},
      {"kelvari://app/./a", std::nullopt},
      {"kelvari://app/%2e%2E/x", std::nullopt},
      {"kelvari://app/a/..%2Fb", std::nullopt},
      {"kelvari://app/a%5C..%5Cb", std::nullopt},
      {"kelvari://app//evil.example/x", std::nullopt},
      // characters and escapes
      {"kelvari://app/a\\b", std::nullopt},
      {"kelvari://app/a b", std::nullopt},
      {"kelvari://app/a\nb", std::nullopt},
      {std::string("kelvari://app/a\0b", 17), std::nullopt},
      {"kelvari://app/a%zz", std::nullopt},
      {"kelvari://app/a%4", std::nullopt},
      // size
      {at_limit + "a", std::nullopt},
  };
  for (const auto& [link, target] : cases) {
    const auto result = app_link_target(link);
    const std::string shown = link.substr(0, 60);
    if (target) {
      ASSERT_TRUE(result.ok()) << shown << ": " << result.error();
      EXPECT_EQ(result.value(), *target) << shown;
    } else {
      EXPECT_FALSE(result.ok()) << shown << " was accepted as " << result.value();
    }
  }
}

TEST(AppLink, RefusalsSayWhy) {
  EXPECT_EQ(app_link_target("https://x/").error(), "not a kelvari://app/ link");
  EXPECT_EQ(app_link_target("kelvari://other/").error(), "another host than app");
  EXPECT_EQ(app_link_target("kelvari://app/../x").error(), "a . or .. path segment");
  EXPECT_EQ(app_link_target(std::string(kMaxAppLinkBytes + 1, 'k')).error(), "longer than 8 KiB (8193 bytes)");
}

}  // namespace
}  // namespace kelvari::shell
