#include "perfect_hash.h"

#include <algorithm>
#include <numeric>
#include <set>
#include <tuple>

namespace kelvari::packer {
namespace {

constexpr std::size_t kKeysPerBucket = 4;
constexpr int kSeedAttempts = 64;

std::optional<PerfectHash> try_seed(const std::vector<std::string>& keys, std::uint64_t seed) {
  const std::size_t n = keys.size();
  const std::size_t buckets = std::max<std::size_t>(1, (n + kKeysPerBucket - 1) / kKeysPerBucket);
  std::vector<shell::AssetHash> hashes(n);
  std::vector<std::vector<std::size_t>> members(buckets);
  for (std::size_t i = 0; i < n; ++i) {
    hashes[i] = shell::asset_hash(keys[i], seed);
    members[shell::asset_bucket(hashes[i], buckets)].push_back(i);
  }
  std::vector<std::size_t> order(buckets);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return members[a].size() > members[b].size(); });

  PerfectHash result{seed, std::vector<shell::AssetDisplacement>(buckets, {0, 0}),
                     std::vector<std::size_t>(n)};
  std::vector<bool> taken(n, false);
  // try_stamp marks slots claimed by the displacement being tried, without clearing per try.
  std::vector<std::uint64_t> try_stamp(n, 0);
  std::uint64_t generation = 0;
  std::vector<std::size_t> slots;
  for (std::size_t bucket : order) {
    const auto& keys_in_bucket = members[bucket];
    if (keys_in_bucket.empty()) continue;
    bool placed = false;
    for (std::uint32_t d1 = 0; d1 < n && !placed; ++d1) {
      for (std::uint32_t d2 = 0; d2 < n && !placed; ++d2) {
        ++generation;
        slots.clear();
        bool fits = true;
        for (std::size_t key : keys_in_bucket) {
          const std::size_t slot = shell::asset_slot(hashes[key], d1, d2, n);
          if (taken[slot] || try_stamp[slot] == generation) {
            fits = false;
            break;
          }
          try_stamp[slot] = generation;
          slots.push_back(slot);
        }
        if (!fits) continue;
        for (std::size_t k = 0; k < keys_in_bucket.size(); ++k) {
          taken[slots[k]] = true;
          result.slot_of_key[keys_in_bucket[k]] = slots[k];
        }
        result.displacements[bucket] = {d1, d2};
        placed = true;
      }
    }
    if (!placed) return std::nullopt;
  }
  return result;
}

}  // namespace

std::optional<PerfectHash> build_perfect_hash(const std::vector<std::string>& keys) {
  if (keys.empty()) return PerfectHash{};
  for (int attempt = 0; attempt < kSeedAttempts; ++attempt) {
    const std::uint64_t seed = 0x4b656c766172690aULL + static_cast<std::uint64_t>(attempt) * 0x9e3779b97f4a7c15ULL;
    if (auto found = try_seed(keys, seed)) return found;
  }
  return std::nullopt;
}

}  // namespace kelvari::packer
