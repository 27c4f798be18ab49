#include "kelvari/shell/asset_resolver.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "test_tables.h"

namespace kelvari::shell {
namespace {

class RecordingLog final : public LogSink {
 public:
  void debug(std::string_view line) override { lines.emplace_back(line); }
  std::vector<std::string> lines;
};

const test::OwnedTable& fixture_table() {
  static const auto table = [] {
    auto files = packer::collect_files(KELVARI_FIXTURE_SITE);
    EXPECT_TRUE(files.ok());
    return test::pack_files(files.value());
  }();
  return *table;
}

std::vector<std::uint8_t> fixture_bytes(const std::string& relative) {
  std::ifstream in(std::string(KELVARI_FIXTURE_SITE) + "/" + relative, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct ResolveCase {
  std::string name;
  std::string request;
  std::string key;           // expected served entry
  std::string content_type;  // expected type
  std::vector<std::string> log;
};

const std::string kMissHtml = " not found; fallback to ";

std::vector<std::string> three_fallbacks(const std::string& path) {
  return {"Asset `" + path + "` not found; fallback to " + path + ".html",
          "Asset `" + path + "` not found; fallback to " + path + "/index.html",
          "Asset `" + path + "` not found; fallback to index.html"};
}

TEST(AssetResolver, ResolvesRequestPathsWithFallbacks) {
  const std::string invalid_utf8 = "/\xC3\x28page";
  const ResolveCase cases[] = {
      {"empty path is the start page", "", "/index.html", "text/html", {}},
      {"root reaches the start page via /index.html", "/", "/index.html", "text/html",
       {"Asset `` not found; fallback to .html", "Asset `` not found; fallback to /index.html"}},
      {"start page by name", "/index.html", "/index.html", "text/html", {}},
      {"route without extension", "/dashboard", "/dashboard.html", "text/html",
       {"Asset `dashboard` not found; fallback to dashboard.html"}},
      {"route payload as text", "/dashboard.txt", "/dashboard.txt", "text/plain", {}},
      {"nested route", "/manager/live", "/manager/live.html", "text/html",
       {"Asset `manager/live` not found; fallback to manager/live.html"}},
      {"unknown route", "/nowhere", "/index.html", "text/html", three_fallbacks("nowhere")},
      {"unknown manager sub-page", "/manager/unknown", "/index.html", "text/html",
       three_fallbacks("manager/unknown")},
      {"not-found page only by name", "/404.html", "/404.html", "text/html", {}},
      {"encoded ! in payload name", "/_payload/route%21head.txt", "/_payload/route!head.txt",
       "text/plain", {}},
      {"encoded ordinary letter", "/dash%62oard.html", "/dashboard.html", "text/html", {}},
      {"woff2 by signature", "/fonts/kelvari-sans.woff2", "/fonts/kelvari-sans.woff2", "font/woff2", {}},
      {"png by signature", "/icons/kelvari.png", "/icons/kelvari.png", "image/png", {}},
      {"svg by extension first", "/icons/kelvari.svg", "/icons/kelvari.svg", "image/svg+xml", {}},
      {"encoded invalid UTF-8", "/%FF%FE", "/index.html", "text/html",
       three_fallbacks("\xEF\xBF\xBD\xEF\xBF\xBD")},
      {"raw invalid UTF-8", invalid_utf8, "/index.html", "text/html",
       three_fallbacks("\xEF\xBF\xBD(page")},
      {"encoded NUL", "/dashboard%00", "/index.html", "text/html", three_fallbacks(std::string("dashboard\0", 10))},
      {"malformed escape stays literal", "/%zz%", "/index.html", "text/html", three_fallbacks("%zz%")},
      {"double slash keeps one", "//dashboard.html", "/index.html", "text/html",
       three_fallbacks("/dashboard.html")},
  };
  const AssetTable table = fixture_table().table();
  for (const ResolveCase& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingLog log;
    auto asset = resolve_asset(table, c.request, log);
    ASSERT_TRUE(asset.ok()) << asset.error();
    EXPECT_EQ(asset->key, c.key);
    EXPECT_EQ(asset->content_type, c.content_type);
    EXPECT_EQ(asset->bytes, fixture_bytes(c.key.substr(1)));
    EXPECT_EQ(log.lines, c.log);
  }
}

TEST(AssetResolver, RefusesHugePathsWithoutWork) {
  const AssetTable table = fixture_table().table();
  RecordingLog log;
  const std::string huge = "/" + std::string(1 << 20, 'a');
  auto asset = resolve_asset(table, huge, log);
  ASSERT_FALSE(asset.ok());
  EXPECT_EQ(asset.error(), "request path too long: 1048577 bytes");
  EXPECT_TRUE(log.lines.empty());

  // The limit itself is still served.
  const std::string longest = "/" + std::string(kMaxRequestPathBytes - 1, '%');
  EXPECT_TRUE(resolve_asset(table, longest, log).ok());
}

TEST(AssetResolver, FailsWhenEvenTheStartPageIsMissing) {
  auto owned = test::pack_files({{"/other.html", test::bytes_of("x")}});
  ASSERT_TRUE(owned);
  NullLogSink log;
  auto asset = resolve_asset(owned->table(), "/nope", log);
  ASSERT_FALSE(asset.ok());
  EXPECT_EQ(asset.error(), "asset not found: nope");
}

TEST(AssetResolver, ReportsCorruptBlobs) {
  // A compressor that emits garbage stands in for a damaged table.
  auto owned = test::pack_files({{"/index.html", test::bytes_of("<p>hi</p>")}},
                                [](std::span<const std::uint8_t>) -> Result<std::vector<std::uint8_t>> {
                                  return std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF};
                                });
  ASSERT_TRUE(owned);
  NullLogSink log;
  auto asset = resolve_asset(owned->table(), "/index.html", log);
  ASSERT_FALSE(asset.ok());
  EXPECT_EQ(asset.error(), "asset `/index.html` is corrupt");
}

TEST(AssetResolver, PercentDecodesAsLossyUtf8) {
  const std::pair<std::string, std::string> cases[] = {
      {"/plain", "/plain"},
      {"/caf%C3%A9", "/caf\xC3\xA9"},
      {"/%f0%9f%98%80", "/\xF0\x9F\x98\x80"},
      {"/%E9t%E9", "/\xEF\xBF\xBDt\xEF\xBF\xBD"},
      {"/%E2%82", "/\xEF\xBF\xBD"},                         // truncated sequence: one replacement
      {"/%C0%AF", "/\xEF\xBF\xBD\xEF\xBF\xBD"},             // overlong form
      {"/%ED%A0%80", "/\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"/%", "/%"},
      {"/%4", "/%4"},
      {"/%4g", "/%4g"},
      {"/a+b", "/a+b"},  // '+' is not a space in a path
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(percent_decode_lossy(in), out) << in;
}

TEST(AssetResolver, ExtractsThePathOfAUrl) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"kelvari://app/manager/live?tab=1#top", "/manager/live"},
      {"kelvari://app/", "/"},
      {"kelvari://app", ""},
      {"kelvari://app?x=1", ""},
      {"/dashboard.txt?_rsc=abc", "/dashboard.txt"},
      {"/a#b", "/a"},
  };
  for (const auto& [url, path] : cases) EXPECT_EQ(request_path_of_url(url), path) << url;
}

}  // namespace
}  // namespace kelvari::shell
