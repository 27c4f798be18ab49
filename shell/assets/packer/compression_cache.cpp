#include "compression_cache.h"

#include <brotli/decode.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace kelvari::packer {
namespace {

std::uint64_t fnv1a(std::span<const std::uint8_t> bytes) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (std::uint8_t b : bytes) h = (h ^ b) * 0x100000001b3ULL;
  return h;
}

std::string cache_name(std::span<const std::uint8_t> raw) {
  char name[64];
  std::snprintf(name, sizeof name, "%016llx-%zu.br", static_cast<unsigned long long>(fnv1a(raw)), raw.size());
  return name;
}

bool decodes_to(const std::vector<std::uint8_t>& blob, std::span<const std::uint8_t> raw) {
  std::vector<std::uint8_t> out(raw.size());
  std::size_t size = out.size();
  return BrotliDecoderDecompress(blob.size(), blob.data(), &size, out.data()) == BROTLI_DECODER_RESULT_SUCCESS &&
         size == raw.size() && std::equal(out.begin(), out.end(), raw.begin());
}

}  // namespace

CompressionCache::CompressionCache(std::filesystem::path folder, Compressor compress)
    : folder_(std::move(folder)), compress_(std::move(compress)) {
  std::error_code ec;
  std::filesystem::create_directories(folder_, ec);
}

shell::Result<std::vector<std::uint8_t>> CompressionCache::operator()(std::span<const std::uint8_t> raw) {
  const std::string name = cache_name(raw);
  const std::filesystem::path path = folder_ / name;
  {
    std::lock_guard lock(mutex_);
    used_.insert(name);
  }
  if (std::ifstream in{path, std::ios::binary}) {
    std::vector<std::uint8_t> blob{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (decodes_to(blob, raw)) {
      std::lock_guard lock(mutex_);
      ++hits_;
      return blob;
    }
  }
  auto blob = compress_(raw);
  if (!blob) return blob;
  // Written under a unique name, then renamed: concurrent packers never see half a file.
  static std::atomic<unsigned> counter{0};
  const std::filesystem::path temp = path.string() + ".tmp" + std::to_string(counter++);
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(blob->data()), static_cast<std::streamsize>(blob->size()));
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  if (ec) std::filesystem::remove(temp, ec);  // a cache we cannot write only costs time
  return blob;
}

void CompressionCache::prune() const {
  std::lock_guard lock(mutex_);
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(folder_, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec)) {
    if (!used_.count(it->path().filename().string())) std::filesystem::remove(it->path(), ec);
  }
}

}  // namespace kelvari::packer
