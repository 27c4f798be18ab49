#include <gtest/gtest.h>

#include "core/base64.h"
#include "core/random_id.h"
#include "core/timestamp.h"

namespace kelvari::fs {
namespace {

TEST(Rfc3339, ParsesAndFormats) {
  struct Case {
    const char* text;
    std::optional<Timestamp> expected;
    const char* formatted;  // nullptr: same as text
  };
  const Case cases[] = {
      {"1970-01-01T00:00:00Z", Timestamp{0, 0}, "1970-01-01T00:00:00.000000Z"},
      {"2023-11-14T22:13:20.123000000Z", Timestamp{1700000000, 123000000}, "2023-11-14T22:13:20.123000Z"},
      {"2023-11-14T22:13:20.123456789Z", Timestamp{1700000000, 123456789}, nullptr},
      {"2023-11-14T22:13:20.1Z", Timestamp{1700000000, 100000000}, "2023-11-14T22:13:20.100000Z"},
      {"2023-11-14T23:13:20+01:00", Timestamp{1700000000, 0}, "2023-11-14T22:13:20.000000Z"},
      {"1969-12-31T23:59:59.999999Z", Timestamp{-1, 999999000}, nullptr},
      {"2024-02-29T00:00:00Z", Timestamp{1709164800, 0}, "2024-02-29T00:00:00.000000Z"},
      {"0001-01-01T00:00:00Z", Timestamp{-62135596800, 0}, "0001-01-01T00:00:00.000000Z"},
      {"9999-12-31T23:59:59.999999999Z", Timestamp{253402300799, 999999999}, nullptr},
      {"2023-02-29T00:00:00Z", std::nullopt, nullptr},
      {"2023-11-14T22:13:20", std::nullopt, nullptr},
      {"2023-11-14T22:13:20.Z", std::nullopt, nullptr},
      {"2023-11-14T22:13:20.1234567891Z", std::nullopt, nullptr},
      {"2023-11-14 22:13:20Z", std::nullopt, nullptr},
      {"2023-11-14T24:00:00Z", std::nullopt, nullptr},
      {"", std::nullopt, nullptr},
      {"2023-11-14T22:13:20Zjunk", std::nullopt, nullptr},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_rfc3339(c.text);
    EXPECT_EQ(parsed, c.expected) << c.text;
    if (parsed) EXPECT_EQ(format_rfc3339(*parsed), c.formatted ? c.formatted : c.text);
  }
}

TEST(Rfc3339, MicrosRoundTripBeforeEpoch) {
  for (int64_t us : {int64_t{-1}, int64_t{-1'000'001}, int64_t{0}, int64_t{1'700'000'000'123'456}}) {
    EXPECT_EQ(Timestamp::from_micros(us).to_micros(), us);
  }
  EXPECT_EQ(Timestamp::from_micros(-1), (Timestamp{-1, 999'999'000}));
}

TEST(Base64, StandardAlphabetRoundTripAndStrictDecode) {
  const std::string all = [] {
    std::string s;
    for (int i = 0; i < 256; ++i) s += static_cast<char>(i);
    return s;
  }();
  for (size_t n : {0u, 1u, 2u, 3u, 4u, 255u, 256u}) EXPECT_EQ(base64_decode(base64_encode(all.substr(0, n))), all.substr(0, n));
  EXPECT_EQ(base64_encode("\x01\x02\xff"), "AQL/");
  EXPECT_EQ(base64_decode("AQL/"), std::string("\x01\x02\xff"));
  for (const char* bad : {"A", "AQL", "AQ=L", "AQ-_", "A===", "AR==" /* non-zero leftover bits */, "AQ L"})
    EXPECT_FALSE(base64_decode(bad)) << bad;
  EXPECT_EQ(base64_decode("AQ"), std::string("\x01"));  // padding optional
}

TEST(Base64, BothAlphabetsRoundTripWithTheirPadding) {
  struct Case {
    std::string bytes;
    const char* standard;         // what base64_encode writes: padded
    const char* url_safe;         // what base64url_encode writes: unpadded
    const char* url_safe_padded;  // also read back
  };
  const Case cases[] = {
      {"", "", "", ""},
      {"\xfb", "+w==", "-w", "-w=="},
      {"\xfb\xff", "+/8=", "-_8", "-_8="},
      {"\xfb\xff\xbf", "+/+/", "-_-_", "-_-_"},
      {"abcd", "YWJjZA==", "YWJjZA", "YWJjZA=="},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base64_encode(c.bytes), c.standard);
    EXPECT_EQ(base64url_encode(c.bytes), c.url_safe);
    EXPECT_EQ(base64_decode(c.standard), c.bytes) << c.standard;
    EXPECT_EQ(base64url_decode(c.url_safe), c.bytes) << c.url_safe;
    EXPECT_EQ(base64url_decode(c.url_safe_padded), c.bytes) << c.url_safe_padded;
  }
  // Each alphabet refuses the other's letters, and padding that is not exact.
  for (const char* bad : {"-w==", "_w", "+w=", "+w===", "+/8=="}) EXPECT_FALSE(base64_decode(bad)) << bad;
  for (const char* bad : {"+w", "/w", "-w=", "-w===", "-_8=="}) EXPECT_FALSE(base64url_decode(bad)) << bad;
}

TEST(RandomId, ShapesOfIdsAndTokens) {
  const std::string id = random_id(20);
  EXPECT_EQ(id.size(), 20u);
  EXPECT_EQ(id.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"), std::string::npos);
  EXPECT_NE(random_id(20), id);
  EXPECT_EQ(random_bytes(16).size(), 16u);
  const std::string token = random_token(18);  // 144 bits: 24 characters, no padding
  EXPECT_EQ(token.size(), 24u);
  EXPECT_EQ(base64url_decode(token)->size(), 18u);
  const std::string uuid = random_uuid();
  ASSERT_EQ(uuid.size(), 36u);
  for (size_t dash : {8u, 13u, 18u, 23u}) EXPECT_EQ(uuid[dash], '-') << uuid;
  EXPECT_EQ(uuid[14], '4') << uuid;
  EXPECT_NE(std::string("89ab").find(uuid[19]), std::string::npos) << uuid;
}

}  // namespace
}  // namespace kelvari::fs
