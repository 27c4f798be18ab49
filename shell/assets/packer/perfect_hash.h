#pragma once
// Build-time search of a minimal perfect hash (hash and displace) over the asset keys,
// matching the lookup in kelvari/shell/asset_table.h.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kelvari/shell/asset_table.h"

namespace kelvari::packer {

struct PerfectHash {
  std::uint64_t seed = 0;
  std::vector<shell::AssetDisplacement> displacements;  // one per bucket
  std::vector<std::size_t> slot_of_key;                 // keys[i] lives in slot slot_of_key[i]
};

// Keys must be distinct. Deterministic: the same keys give the same result.
std::optional<PerfectHash> build_perfect_hash(const std::vector<std::string>& keys);

}  // namespace kelvari::packer
