#pragma once
// The hash shared by the packer (which searches the displacements) and the runtime lookup.
// Changing anything here changes every generated table; the packer and the shell always
// come from the same build, so no versioning is needed.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace kelvari::shell {

struct AssetHash {
  std::uint32_t bucket;  // chooses the displacement
  std::uint32_t f1;
  std::uint32_t f2;
};

namespace detail {
inline std::uint64_t mum(std::uint64_t a, std::uint64_t b) {
  const unsigned __int128 r = static_cast<unsigned __int128>(a) * b;
  return static_cast<std::uint64_t>(r) ^ static_cast<std::uint64_t>(r >> 64);
}
inline std::uint64_t load_tail(const char* p, std::size_t n) {
  std::uint64_t v = 0;
  std::memcpy(&v, p, n);
  return v;
}
}  // namespace detail

// Word-at-a-time multiply-mix hash; asset paths are short, so this stays a few nanoseconds.
inline AssetHash asset_hash(std::string_view key, std::uint64_t seed) {
  constexpr std::uint64_t k0 = 0xa0761d6478bd642fULL;
  constexpr std::uint64_t k1 = 0xe7037ed1a0b428dbULL;
  constexpr std::uint64_t k2 = 0x8ebc6af09c88c6e3ULL;
  const char* p = key.data();
  std::size_t n = key.size();
  std::uint64_t h = seed ^ (n * k0);
  while (n >= 8) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    h = detail::mum(h ^ w, k1);
    p += 8;
    n -= 8;
  }
  if (n > 0) h = detail::mum(h ^ detail::load_tail(p, n) ^ (std::uint64_t{n} << 59), k2);
  const std::uint64_t a = detail::mum(h, k0);
  const std::uint64_t b = detail::mum(h ^ k2, k1);
  return {static_cast<std::uint32_t>(a >> 32), static_cast<std::uint32_t>(a),
          static_cast<std::uint32_t>(b)};
}

inline std::size_t asset_bucket(const AssetHash& h, std::size_t buckets) {
  return static_cast<std::size_t>((std::uint64_t{h.bucket} * buckets) >> 32);
}

inline std::size_t asset_slot(const AssetHash& h, std::uint32_t d1, std::uint32_t d2,
                              std::size_t slots) {
  const std::uint64_t mixed = std::uint64_t{h.f2} + std::uint64_t{h.f1} * d1 + d2;
  return static_cast<std::size_t>(mixed % slots);
}

}  // namespace kelvari::shell
