#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "kelvari/shell/result.h"

namespace kelvari::packer {

// Brotli at the highest quality (11) with the largest standard window (24 bits), so any
// RFC 7932 decoder, including the `brotli` command-line tool, reads the result.
shell::Result<std::vector<std::uint8_t>> brotli_compress(std::span<const std::uint8_t> bytes);

}  // namespace kelvari::packer
