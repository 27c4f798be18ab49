#include "kelvari/shell/commands.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace kelvari::shell {
namespace {

class RecordingBadge final : public BadgeSink {
 public:
  void set_badge(std::uint32_t count) override { calls.push_back(count); }
  std::vector<std::uint32_t> calls;
};

const std::string kPrefix = "invalid args `count` for command `set_badge_count`: ";

struct BadgeCase {
  std::string args;
  std::optional<std::uint32_t> count;  // set on success
  std::string reason;                  // expected error text after the prefix
};

TEST(Commands, SetBadgeCountValidatesCount) {
  const BadgeCase cases[] = {
      {R"({"count":0})", 0u, ""},
      {R"({"count":1})", 1u, ""},
      {R"({"count":50})", 50u, ""},
      {R"({"count":4294967295})", 4294967295u, ""},
      {R"({"count":7.0})", 7u, ""},
      {R"({"count":7,"extra":true})", 7u, ""},
      {R"({"count":-1})", std::nullopt, "invalid value: integer `-1`, expected u32"},
      {R"({"count":2.5})", std::nullopt, "invalid type: floating point `2.5`, expected u32"},
      {R"({})", std::nullopt, "missing field `count`"},
      {R"({"count":4294967296})", std::nullopt, "invalid value: integer `4294967296`, expected u32"},
      {R"({"count":1e300})", std::nullopt, "invalid value: number `1e+300`, expected u32"},
      {R"({"count":"7"})", std::nullopt, "invalid type: string \"7\", expected u32"},
      {R"({"count":null})", std::nullopt, "invalid type: null, expected u32"},
      {R"({"count":true})", std::nullopt, "invalid type: boolean `true`, expected u32"},
      {R"({"count":[7]})", std::nullopt, "invalid type: sequence, expected u32"},
      {R"([7])", std::nullopt, "invalid type: sequence, expected a map"},
      {R"({"count":7)", std::nullopt, "malformed JSON: "},
      {"", std::nullopt, "malformed JSON: "},
      {R"({"count":1e999})", std::nullopt, "malformed JSON: number overflow"},
  };
  for (const BadgeCase& c : cases) {
    SCOPED_TRACE(c.args);
    RecordingBadge badge;
    const CommandReply reply = handle_command("set_badge_count", c.args, badge);
    if (c.count) {
      EXPECT_EQ(reply.kind, CommandReply::Kind::Ok);
      EXPECT_EQ(reply.payload, "null");
      EXPECT_EQ(badge.calls, std::vector<std::uint32_t>{*c.count});
    } else {
      EXPECT_EQ(reply.kind, CommandReply::Kind::Error);
      EXPECT_EQ(reply.payload.substr(0, kPrefix.size() + c.reason.size()), kPrefix + c.reason);
      EXPECT_TRUE(badge.calls.empty());
    }
  }
}

TEST(Commands, OtherNamesAreNotHandled) {
  RecordingBadge badge;
  for (std::string_view name : {"", "set_badge", "SET_BADGE_COUNT", "app_version", "open_url", "set_badge_count "}) {
    EXPECT_EQ(handle_command(name, R"({"count":1})", badge).kind, CommandReply::Kind::NotHandled) << name;
  }
  EXPECT_TRUE(badge.calls.empty());
}

TEST(Commands, PlatformQueries) {
  EXPECT_EQ(app_version(), KELVARI_VERSION);
  EXPECT_TRUE(may_open_address("https://kelvari.fr/download"));
  EXPECT_FALSE(may_open_address("kelvari://app/dashboard"));
  EXPECT_FALSE(may_open_address("file:///etc/passwd"));
}

}  // namespace
}  // namespace kelvari::shell
