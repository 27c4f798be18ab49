#pragma once
// The GIFs the local stand-in of the GIF search offers: forty small animations drawn by code
// (make_gifs.cpp turns them into the bundled files at build time), each with a French title and
// search tags.
#include <string>
#include <vector>

#include "gifs/gif_encoder.h"

namespace kelvari::gifs {

struct GifEntry {
  std::string id;     // letters and digits, as GIPHY's ids
  std::string title;  // e.g. "Bravo"
  std::vector<std::string> tags;  // lower-case French words the search matches
};

inline constexpr int kGifSize = 100;  // pixels, square: GIPHY's fixed_width_small width

const std::vector<GifEntry>& gif_entries();
// The animation of entry `index` of gif_entries().
Animation draw_gif(std::size_t index);

}  // namespace kelvari::gifs
