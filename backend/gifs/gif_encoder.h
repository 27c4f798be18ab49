#pragma once
// A small GIF89a encoder for animations drawn by code: one 16-colour palette, full frames,
// looping forever.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kelvari::gifs {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
};

struct Animation {
  int width = 0, height = 0;
  std::array<Rgb, 16> palette{};
  std::vector<std::vector<std::uint8_t>> frames;  // each width × height palette indices (0..15)
  int delay_centiseconds = 10;
};

// The GIF file's bytes.
std::string encode_gif(const Animation& animation);

}  // namespace kelvari::gifs
