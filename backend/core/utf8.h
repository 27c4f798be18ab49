#pragma once
// Lengths of UTF-8 text as people count them: limits on messages are in characters (code
// points), not bytes.
#include <cstddef>
#include <string_view>

namespace kelvari::fs {

// The number of code points of valid UTF-8 (bytes that start a character).
inline std::size_t code_point_count(std::string_view utf8) {
  std::size_t n = 0;
  for (unsigned char c : utf8)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

}  // namespace kelvari::fs
