#include <gtest/gtest.h>

#include "framing.h"

namespace kelvari::firestore::webchannel {
namespace {

TEST(WebChannelFraming, LengthCountsUtf16CodeUnits) {
  struct Case {
    const char* text;
    std::size_t units;
  };
  const Case cases[] = {
      {"", 0},
      {"abc\n", 4},
      {"h\xC3\xA9", 2},                      // é: 2 bytes, 1 unit
      {"\xE4\xB8\xAD", 1},                   // 中: 3 bytes, 1 unit
      {"\xF0\x9F\x98\x80", 2},               // 😀: 4 bytes, a surrogate pair
      {"h\xC3\xA9 \xF0\x9F\x98\x80 \xE4\xB8\xAD", 7},
      {"\xFF" "a", 2},                       // stray byte → one replacement character
      {"\xF0\x9F\x98", 3},                   // truncated sequence → one replacement per byte
      {"\xED\xA0\x80", 3},                   // encoded surrogate half is not valid UTF-8
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf16_length(c.text), c.units) << c.text;
  }
}

TEST(WebChannelFraming, ChunksMatchTheWireExamples) {
  EXPECT_EQ(frame_chunk(encode_array_list(
                {{1, R"([{"targetChange":{"targetChangeType":"ADD","targetIds":[2]}}])"}})),
            "68\n[[1,[{\"targetChange\":{\"targetChangeType\":\"ADD\",\"targetIds\":[2]}}]]]\n");
  EXPECT_EQ(frame_chunk(encode_array_list({{5, R"(["noop"])"}, {6, R"(["noop"])"}})),
            "28\n[[5,[\"noop\"]],[6,[\"noop\"]]]\n");
  // Non-ASCII payload: the prefix is the UTF-16 length, smaller than the byte length.
  const std::string payload = "[[7,[{\"s\":\"h\xC3\xA9 \xF0\x9F\x98\x80\"}]]]\n";
  const std::string chunk = frame_chunk(payload);
  EXPECT_EQ(chunk.substr(0, chunk.find('\n')), std::to_string(payload.size() - 3));
}

TEST(WebChannelFraming, ReaderReassemblesChunksSplitAnywhere) {
  const std::vector<std::string> payloads = {
      "[[1,[\"noop\"]]]\n",
      "[[2,[{\"t\":\"\xF0\x9F\x98\x80\xF0\x9F\x8E\x89 caf\xC3\xA9 \xE4\xB8\xAD\"}]]]\n",
      "[[3,[{\"n\":1}]]]\n",
  };
  std::string stream;
  for (const auto& p : payloads) stream += frame_chunk(p);

  // Every split point, including inside a length and inside a 4-byte character.
  for (std::size_t split = 0; split <= stream.size(); ++split) {
    FrameReader reader;
    auto chunks = reader.feed(std::string_view(stream).substr(0, split));
    auto rest = reader.feed(std::string_view(stream).substr(split));
    chunks.insert(chunks.end(), rest.begin(), rest.end());
    ASSERT_FALSE(reader.failed()) << split;
    EXPECT_EQ(chunks, payloads) << "split at " << split;
    EXPECT_EQ(reader.buffered(), 0u);
  }
  // Byte by byte.
  FrameReader reader;
  std::vector<std::string> chunks;
  for (char c : stream) {
    auto got = reader.feed(std::string_view(&c, 1));
    chunks.insert(chunks.end(), got.begin(), got.end());
  }
  EXPECT_EQ(chunks, payloads);
}

TEST(WebChannelFraming, ReaderRejectsAByteCountedLengthMismatch) {
  // A length that counted bytes would make the client wait for units that never come.
  const std::string payload = "[[1,[\"\xF0\x9F\x98\x80\"]]]\n";
  FrameReader reader;
  auto chunks = reader.feed(std::to_string(payload.size()) + "\n" + payload);
  EXPECT_TRUE(chunks.empty());
  EXPECT_GT(reader.buffered(), 0u);

  FrameReader junk;
  junk.feed("12x\nabc");
  EXPECT_TRUE(junk.failed());
}

}  // namespace
}  // namespace kelvari::firestore::webchannel
