#pragma once
// The catalogue's GIF files, generated at build time (make_gifs.cpp).
#include <cstddef>
#include <string_view>

namespace kelvari::gifs {

// The file of entry `index` of gif_entries(); empty past the end.
std::string_view bundled_gif_bytes(std::size_t index);

}  // namespace kelvari::gifs
