#include "compress.h"

#include <brotli/encode.h>

namespace kelvari::packer {

shell::Result<std::vector<std::uint8_t>> brotli_compress(std::span<const std::uint8_t> bytes) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(bytes.size()));
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_MAX_WINDOW_BITS, BROTLI_MODE_GENERIC,
                             bytes.size(), bytes.data(), &size, out.data()))
    return shell::Error{"brotli compression failed"};
  out.resize(size);
  return out;
}

}  // namespace kelvari::packer
