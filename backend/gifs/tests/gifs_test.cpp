// The GIF stand-in: the encoder's frames decode back to the pixels drawn (a reference LZW
// decoder), the bundled files are the catalogue's, and the search answers in GIPHY's shape.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "gifs/bundled_gifs.h"
#include "gifs/gif_catalog.h"
#include "gifs/gif_routes.h"

namespace kelvari::gifs {
namespace {

// Decodes the image data of every frame of a GIF written by encode_gif.
std::vector<std::vector<std::uint8_t>> decode_frames(const std::string& gif) {
  std::vector<std::vector<std::uint8_t>> frames;
  // The signature and screen descriptor take 6 + 7 = 13 bytes and the palette 16 × 3 = 48, so the
  // first block starts at byte 61.
  std::size_t i = 13 + 3 * 16;
  while (i < gif.size() && gif[i] != ';') {
    unsigned char kind = static_cast<unsigned char>(gif[i]);
    if (kind == 0x21) {  // extension: skip its sub-blocks
      i += 2;
      while (gif[i] != 0) i += 1 + static_cast<unsigned char>(gif[i]);
      ++i;
      continue;
    }
    EXPECT_EQ(kind, ',');
    // The image descriptor is ten bytes with its comma and is taken to have no local palette after
    // it; the next byte is the LZW minimum code size.
    i += 10;
    int min = gif[i++];
    std::string data;
    // Sub-blocks are joined first, since a code may begin in one and end in the next.
    while (gif[i] != 0) {
      std::size_t n = static_cast<unsigned char>(gif[i]);
      data += gif.substr(i + 1, n);
      i += 1 + n;
    }
    ++i;
    // For a minimum size of 4, clear is 16, end is 17, the first free code is 18 and codes start 5
    // bits wide.
    const int clear = 1 << min, end = clear + 1;
    std::vector<std::vector<std::uint8_t>> table;
    auto reset = [&] {
      table.clear();
      // The clear and end codes get filler entries so that a code is also its index in the table.
      for (int c = 0; c < clear + 2; ++c) table.push_back({static_cast<std::uint8_t>(c)});
    };
    reset();
    int bits = min + 1;
    std::size_t bit = 0;
    std::vector<std::uint8_t> out, prev;
    for (;;) {
      int code = 0;
      // Bits are taken lowest first: with 5-bit codes, the second one has its low three bits at
      // the top of byte 0 and its high two at the bottom of byte 1.
      for (int b = 0; b < bits; ++b, ++bit)
        if ((static_cast<unsigned char>(data[bit / 8]) >> (bit % 8)) & 1) code |= 1 << b;
      if (code == clear) {
        reset();
        bits = min + 1;
        prev.clear();
        continue;
      }
      if (code == end) break;
      std::vector<std::uint8_t> entry;
      // A code may name the entry about to be added; it then stands for the previous string plus
      // that string's first pixel, so {3} gives {3, 3}.
      if (code < static_cast<int>(table.size())) entry = table[code];
      else entry = prev, entry.push_back(prev.front());
      out.insert(out.end(), entry.begin(), entry.end());
      // The first code after a clear has no predecessor and adds nothing; a table of 4096 entries
      // stays as it is until the next clear.
      if (!prev.empty() && table.size() < 4096) {
        auto added = prev;
        added.push_back(entry.front());
        table.push_back(added);
        // The 32nd entry moves the following code from 5 to 6 bits; the width stops at 12.
        if (table.size() == (1u << bits) && bits < 12) ++bits;
      }
      prev = entry;
    }
    frames.push_back(out);
  }
  return frames;
}

TEST(Gifs, FramesDecodeToWhatWasDrawn) {
  for (std::size_t index : {0u, 3u, 7u, 39u}) {
    Animation a = draw_gif(index);
    std::string bytes = encode_gif(a);
    EXPECT_EQ(bytes.substr(0, 6), "GIF89a");
    EXPECT_EQ(bytes.back(), ';');
    auto frames = decode_frames(bytes);
    // This must stop the test on a mismatch, because the loop below indexes both lists.
    ASSERT_EQ(frames.size(), a.frames.size());
    for (std::size_t f = 0; f < frames.size(); ++f) EXPECT_EQ(frames[f], a.frames[f]) << index << " frame " << f;
    EXPECT_EQ(bundled_gif_bytes(index), bytes) << "the bundled file is the catalogue's";
  }
  EXPECT_EQ(gif_entries().size(), 40u);
  // Index 40 is one past the last entry and has to give empty bytes.
  EXPECT_TRUE(bundled_gif_bytes(40).empty());
}

TEST(Gifs, SearchInGiphysShape) {
  auto trending = nlohmann::json::parse(search_json("", 20, 0, "http://127.0.0.1:9"));
  ASSERT_EQ(trending["data"].size(), 20u);
  EXPECT_EQ(trending["pagination"]["total_count"], 40);
  const auto& first = trending["data"][0];
  EXPECT_EQ(first["images"]["fixed_width_small"]["url"], "http://127.0.0.1:9/media/" + first["id"].get<std::string>() + "/200w.gif");
  EXPECT_EQ(first["title"], "Bravo");

  auto cafe = nlohmann::json::parse(search_json("Café", 20, 0, "http://h"));
  ASSERT_GE(cafe["data"].size(), 2u);
  // "Lundi matin" has no "café" in its title, so it can only be found through its tags.
  for (const auto& g : cafe["data"]) EXPECT_TRUE(g["title"] == "Pause café" || g["title"] == "Lundi matin") << g["title"];
  EXPECT_EQ(nlohmann::json::parse(search_json("zzz", 20, 0, "http://h"))["data"].size(), 0u);
  EXPECT_EQ(nlohmann::json::parse(search_json("", 20, 30, "http://h"))["data"].size(), 10u) << "offset";
}

}  // namespace
}  // namespace kelvari::gifs
