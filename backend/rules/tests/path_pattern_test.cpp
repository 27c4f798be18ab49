#include <gtest/gtest.h>

#include "rules/path_pattern.h"

namespace kelvari::rules {
namespace {

TEST(PathPattern, MatchesAndCaptures) {
  struct Case {
    const char* pattern;
    const char* path;
    bool matches;
    const char* param;
    const char* value;
  };
  const Case cases[] = {
      {"orgs/{orgId}", "orgs/o1", true, "orgId", "o1"},
      {"orgs/{orgId}", "orgs/o1/users/u1", false, "", ""},
      {"orgs/{orgId}/users/{uid}", "orgs/o1/users/u1", true, "uid", "u1"},
      {"orgs/{orgId}/users/{uid}", "orgs/o1/teams/u1", false, "", ""},
      {"sandbox/{rest=**}", "sandbox", true, "rest", ""},
      {"sandbox/{rest=**}", "sandbox/a/b/c", true, "rest", "a/b/c"},
      {"sandbox/**", "sandboxes/a", false, "", ""},
      {"orgs/{orgId}", "orgs", false, "", ""},
  };
  for (const auto& c : cases) {
    auto m = PathPattern(c.pattern).match(split_path(c.path));
    EXPECT_EQ(m.has_value(), c.matches) << c.pattern << " vs " << c.path;
    if (m && *c.param) EXPECT_EQ(m->at(c.param), c.value) << c.pattern;
  }
}

TEST(PathPattern, RestWildcardOnlyLast) {
  EXPECT_THROW(PathPattern("a/{x=**}/b"), std::invalid_argument);
}

}  // namespace
}  // namespace kelvari::rules
