/*
 * Checks how version strings are parsed, printed back and ordered, and how the build's own version
 * reaches the application description. Accepted text goes through parse_semver and back through
 * to_string, so it must survive the round trip unchanged. The last test gives the description
 * builder first the real identity, then a copy with a bad version, and pins the exact error text.
 */
#include "kelvari/shell/identity.h"

#include <gtest/gtest.h>

#include "kelvari/shell/app_description.h"

namespace kelvari::shell {

// Readable failure output instead of a byte dump.
void PrintTo(const SemVer& v, std::ostream* os) { *os << v.to_string(); }

namespace {

struct ParseCase {
  std::string text;
  std::optional<SemVer> expected;
};

TEST(SemVer, ParsesStrictSemanticVersions) {
  const ParseCase cases[] = {
      {"0.2.5", SemVer{0, 2, 5, "", ""}},
      {"1.0.0-alpha.1", SemVer{1, 0, 0, "alpha.1", ""}},
      {"1.0.0-0.3.7", SemVer{1, 0, 0, "0.3.7", ""}},
      {"1.0.0+build.007", SemVer{1, 0, 0, "", "build.007"}},
      {"1.0.0-rc-1+sha.5114f85", SemVer{1, 0, 0, "rc-1", "sha.5114f85"}},
      {"18446744073709551615.0.0", SemVer{18446744073709551615ull, 0, 0, "", ""}},
      {"", std::nullopt},
      {"0.2", std::nullopt},
      {"0.2.5.1", std::nullopt},
      {"v0.2.5", std::nullopt},
      {"01.2.5", std::nullopt},
      {"0.2.5 ", std::nullopt},
      {"0.2.x", std::nullopt},
      {"0..5", std::nullopt},
      {"-1.2.5", std::nullopt},
      {"0.2.5-", std::nullopt},
      {"0.2.5-01", std::nullopt},
      {"0.2.5-a..b", std::nullopt},
      {"0.2.5+", std::nullopt},
      {"0.2.5-al$pha", std::nullopt},
      {"18446744073709551616.0.0", std::nullopt},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.text);
    const auto parsed = parse_semver(c.text);
    // This has to be an ASSERT: if the parser accepted a text that should fail, the field checks
    // below would read an empty optional.
    ASSERT_EQ(parsed.has_value(), c.expected.has_value());
    if (!parsed) continue;
    // The fields are compared one by one because equality ignores build metadata, as the `1.0.0+a`
    // and `1.0.0+b` check below shows; comparing whole values would miss a wrong build.
    EXPECT_EQ(parsed->major, c.expected->major);
    EXPECT_EQ(parsed->minor, c.expected->minor);
    EXPECT_EQ(parsed->patch, c.expected->patch);
    EXPECT_EQ(parsed->pre_release, c.expected->pre_release);
    EXPECT_EQ(parsed->build, c.expected->build);
    EXPECT_EQ(parsed->to_string(), c.text);
  }
}

TEST(SemVer, OrdersByPrecedence) {
  // semver.org's example chain, each lower than the next.
  const char* chain[] = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
                         "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0", "1.0.1", "1.1.0", "2.0.0"};
  // Only neighbours are compared. Numeric identifiers must compare as numbers: as text, `beta.11`
  // would sort before `beta.2`.
  for (std::size_t i = 0; i + 1 < std::size(chain); ++i)
    EXPECT_LT(*parse_semver(chain[i]), *parse_semver(chain[i + 1])) << chain[i] << " < " << chain[i + 1];
  EXPECT_EQ(*parse_semver("1.0.0+a"), *parse_semver("1.0.0+b"));
}

TEST(AppIdentity, VersionOfTheBuildParsesIntoTheDescription) {
  const AppIdentity& identity = app_identity();
  EXPECT_EQ(identity.version, KELVARI_VERSION);
  const AssetTable empty(0, {}, {}, {});
  auto description = build_app_description(identity, empty);
  ASSERT_TRUE(description.ok()) << description.error();
  EXPECT_EQ(description->version.to_string(), KELVARI_VERSION);

  // Works on a copy, since `identity` refers to what app_identity() returned; only the version
  // differs, so the failure can come from nothing else.
  AppIdentity broken = identity;
  broken.version = "0.2";
  auto failed = build_app_description(broken, empty);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "version `0.2` is not a semantic version");
}

}  // namespace
}  // namespace kelvari::shell
