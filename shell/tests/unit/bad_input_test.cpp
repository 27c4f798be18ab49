// Random and hostile input to everything the page or the web view can reach: nothing may
// crash, and each answer keeps its contract.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>

#include "kelvari/shell/asset_resolver.h"
#include "kelvari/shell/commands.h"
#include "kelvari/shell/identity.h"
#include "kelvari/shell/link_policy.h"
#include "test_tables.h"

namespace kelvari::shell {
namespace {

class CountingBadge final : public BadgeSink {
 public:
  void set_badge(std::uint32_t) override { ++calls; }
  int calls = 0;
};

bool is_valid_utf8(const std::string& s) {
  try {
    (void)nlohmann::json(s).dump();  // dump() throws on invalid UTF-8
    return true;
  } catch (const nlohmann::json::type_error&) {
    return false;
  }
}

std::string random_text(std::mt19937_64& rng, std::size_t max_len) {
  // Biased towards the characters that matter here: escapes, slashes, dots, high bytes.
  static constexpr std::string_view interesting = "%/.:?#\\ \"{}[],-0123456789aAfFeE";
  std::uniform_int_distribution<std::size_t> len(0, max_len);
  std::uniform_int_distribution<int> byte(0, 255), choice(0, 3);
  std::uniform_int_distribution<std::size_t> pick(0, interesting.size() - 1);
  std::string s;
  for (std::size_t i = len(rng); i > 0; --i)
    s.push_back(choice(rng) == 0 ? static_cast<char>(byte(rng)) : interesting[pick(rng)]);
  return s;
}

TEST(BadInput, RandomInputNeverCrashesAndKeepsContracts) {
  auto owned = test::pack_files({{"/index.html", test::bytes_of("<!doctype html>")},
                                 {"/dashboard.html", test::bytes_of("<p>d</p>")}});
  ASSERT_TRUE(owned);
  const AssetTable table = owned->table();
  NullLogSink log;
  CountingBadge badge;
  std::mt19937_64 rng(42);
  for (int i = 0; i < 20000; ++i) {
    const std::string input = random_text(rng, 64);
    SCOPED_TRACE(testing::PrintToString(input));

    ASSERT_TRUE(is_valid_utf8(percent_decode_lossy(input)));
    auto asset = resolve_asset(table, input, log);
    ASSERT_TRUE(asset.ok()) << asset.error();  // every short path gets a page
    ASSERT_FALSE(asset->bytes.empty());

    const CommandReply reply = handle_command("set_badge_count", input, badge);
    ASSERT_NE(reply.kind, CommandReply::Kind::NotHandled);
    ASSERT_TRUE(is_valid_utf8(reply.payload));
    if (reply.kind == CommandReply::Kind::Error)
      ASSERT_EQ(reply.payload.rfind("invalid args `count` for command `set_badge_count`: ", 0), 0u);

    if (is_external_link(input)) {
      const std::string lower = [&] {
        std::string l = input.substr(0, 7);
        for (char& c : l) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return l;
      }();
      ASSERT_TRUE(lower.rfind("http:", 0) == 0 || lower.rfind("https:", 0) == 0 ||
                  lower.rfind("mailto:", 0) == 0 || lower.rfind("tel:", 0) == 0);
    }
    if (auto v = parse_semver(input)) ASSERT_EQ(v->to_string(), input);
  }
}

TEST(BadInput, DeeplyNestedAndHugeCommandArguments) {
  CountingBadge badge;
  const std::string deep = std::string(200000, '[') + std::string(200000, ']');
  const std::string deep_in_count = R"({"count":)" + deep + "}";
  const std::string unterminated(200000, '{');
  const std::string huge_string = R"({"count":")" + std::string(4 << 20, 'x') + "\"}";
  const std::string huge_unterminated = R"({"count":")" + std::string(4 << 20, '\xE9');
  for (const std::string* args : {&deep, &deep_in_count, &unterminated, &huge_string, &huge_unterminated}) {
    const CommandReply reply = handle_command("set_badge_count", *args, badge);
    EXPECT_EQ(reply.kind, CommandReply::Kind::Error);
    EXPECT_LT(reply.payload.size(), 300u);
    EXPECT_TRUE(is_valid_utf8(reply.payload));
  }
  EXPECT_EQ(badge.calls, 0);
}

}  // namespace
}  // namespace kelvari::shell
