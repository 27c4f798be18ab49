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
inline std::uint64_t load64(const char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
inline std::uint64_t load32(const char* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
}  // namespace detail

// Word-at-a-time multiply-mix hash. The last word is read overlapping the previous one
// (and short keys from overlapping halves), so there is no byte loop and no variable-length
// copy: asset paths hash in a few nanoseconds.
inline AssetHash asset_hash(std::string_view key, std::uint64_t seed) {
  constexpr std::uint64_t k0 = 0xa0761d6478bd642fULL;
  constexpr std::uint64_t k1 = 0xe7037ed1a0b428dbULL;
  constexpr std::uint64_t k2 = 0x8ebc6af09c88c6e3ULL;
  const char* p = key.data();
  const std::size_t n = key.size();
  std::uint64_t h = seed ^ (n * k0);
  std::uint64_t last;
  if (n > 8) {
    std::size_t i = 0;
    for (; i + 8 < n; i += 8) h = detail::mum(h ^ detail::load64(p + i), k1);
    last = detail::load64(p + n - 8);
  } else if (n >= 4) {
    last = (detail::load32(p) << 32) | detail::load32(p + n - 4);
  } else if (n > 0) {
    last = (std::uint64_t{static_cast<unsigned char>(p[0])} << 16) |
           (std::uint64_t{static_cast<unsigned char>(p[n / 2])} << 8) | static_cast<unsigned char>(p[n - 1]);
  } else {
    last = 0;
  }
  h = detail::mum(h ^ last, k2);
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
  // The golden-ratio multiply spreads small displacement steps into the high bits, which
  // the multiply-shift range reduction (cheaper than a division) then uses.
  const std::uint32_t mixed = h.f2 + h.f1 * d1 + d2;
  const auto spread = static_cast<std::uint32_t>((std::uint64_t{mixed} * 0x9e3779b97f4a7c15ULL) >> 32);
  return static_cast<std::size_t>((std::uint64_t{spread} * slots) >> 32);
}

}  // namespace kelvari::shell
