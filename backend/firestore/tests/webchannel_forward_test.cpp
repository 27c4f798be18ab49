/*
 * Checks how the form-encoded body of a WebChannel forward request becomes headers and numbered
 * messages, and how a query string is split and unescaped. Well-formed input is compared field by
 * field, while malformed bodies must give an error whose text names the problem.
 */
#include <gtest/gtest.h>

#include "forward_channel.h"

namespace kelvari::firestore::webchannel {
namespace {

// The `headers` value is itself a block of CRLF-separated lines, escaped once as a whole. Names
// come out in lower case and values keep theirs, and the CRLF at the end adds no fourth header. A
// message's id is `ofs` plus its index: with ofs=5, req0 gets 5 and req1 gets 6.
TEST(WebChannelForward, DecodesHandshakeWithHeadersAndMessages) {
  const std::string body =
      "headers=X-Goog-Api-Client%3Agl-js%2F%20fire%2F12.19.0%0D%0AContent-Type%3Atext%2Fplain"
      "%0D%0AAuthorization%3ABearer%20abc.def.%0D%0A&count=2&ofs=5"
      "&req0___data__=%7B%22database%22%3A%22projects%2Fp%2Fdatabases%2F(default)%22%7D"
      "&req1___data__=%7B%22removeTarget%22%3A2%7D";
  auto batch = decode_forward_channel(body);
  ASSERT_TRUE(batch) << batch.error().message();
  const auto& b = batch.value();
  ASSERT_EQ(b.headers.size(), 3u);
  EXPECT_EQ(b.headers[0].first, "x-goog-api-client");
  EXPECT_EQ(b.headers[0].second, "gl-js/ fire/12.19.0");
  EXPECT_EQ(b.headers[2].first, "authorization");
  EXPECT_EQ(b.headers[2].second, "Bearer abc.def.");
  ASSERT_EQ(b.messages.size(), 2u);
  EXPECT_EQ(b.messages[0].map_id, 5);
  EXPECT_EQ(b.messages[0].body["database"], "projects/p/databases/(default)");
  EXPECT_EQ(b.messages[1].map_id, 6);
  EXPECT_EQ(b.messages[1].body["removeTarget"], 2);
}

// Without `__data__`, the part after "req0_" is a field name and its value a string, so the fields
// together form one object. "+" decodes to a space and %C3%A9 to the two UTF-8 bytes of é. With
// count=0 a missing `ofs` is accepted.
TEST(WebChannelForward, AcceptsFieldFormAndIgnoresUnknownKeys) {
  auto batch = decode_forward_channel("count=1&ofs=0&req0_a=x+y&req0_b=%C3%A9&zx=abc");
  ASSERT_TRUE(batch) << batch.error().message();
  EXPECT_EQ(batch.value().messages[0].body, (nlohmann::json{{"a", "x y"}, {"b", "\xC3\xA9"}}));
  auto empty = decode_forward_channel("count=0");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty.value().messages.empty());
}

TEST(WebChannelForward, RejectsMalformedBodiesWithAMessage) {
  struct Case {
    const char* body;
    const char* error_part;
  };
  // Each body breaks one rule, and `error_part` is a fragment the message must contain. With
  // count=1 the sole valid index is 0, so req3 is "beyond count". The twenty-digit `ofs` does not
  // fit a 64-bit integer and must be refused, not wrapped.
  const Case cases[] = {
      {"", "missing count"},
      {"ofs=0&req0___data__=%7B%7D", "missing count"},
      {"count=x&ofs=0", "count"},
      {"count=-1&ofs=0", "count"},
      {"count=1001&ofs=0", "count"},
      {"count=1&req0___data__=%7B%7D", "missing ofs"},
      {"count=1&ofs=-3&req0___data__=%7B%7D", "ofs"},
      {"count=1&ofs=99999999999999999999&req0___data__=%7B%7D", "ofs"},
      {"count=2&ofs=0&req0___data__=%7B%7D", "message 1 is missing"},
      {"count=1&ofs=0&req3___data__=%7B%7D&req0___data__=%7B%7D", "beyond count"},
      {"count=1&ofs=0&req0___data__=%7Bnot%20json", "not a JSON object"},
      {"count=1&ofs=0&req0___data__=%5B1%5D", "not a JSON object"},
      {"count=1&ofs=0&req0___data__=%7B%7D&req0___data__=%7B%7D", "repeated"},
      {"count=1&ofs=0&req0___data__=%7B%7D&req0_a=1", "mixes"},
      {"count=1&ofs=0&req0___data__=%ZZ", "percent escape"},
      {"count=1&ofs=0&req0___data__=%7", "percent escape"},
      {"headers=NoColonHere&count=0", "header"},
      {"count=1&count=1&ofs=0", "repeated"},
  };
  for (const auto& c : cases) {
    auto batch = decode_forward_channel(c.body);
    ASSERT_FALSE(batch) << c.body;
    EXPECT_NE(batch.error().message().find(c.error_part), std::string::npos)
        << c.body << " → " << batch.error().message();
  }
}

// Keys keep their case, unlike header names. "%G1" is no valid escape, and it fails the whole
// parse instead of being passed through as text.
TEST(WebChannelForward, ParsesQueryStrings) {
  auto q = parse_query("VER=8&database=projects%2Fp%2Fdatabases%2F(default)&RID=rpc&AID=4&t=1");
  ASSERT_TRUE(q);
  EXPECT_EQ(q.value().at("database"), "projects/p/databases/(default)");
  EXPECT_EQ(q.value().at("RID"), "rpc");
  EXPECT_FALSE(parse_query("a=%G1"));
}

}  // namespace
}  // namespace kelvari::firestore::webchannel
