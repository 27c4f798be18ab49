#pragma once
// Read-only map from an asset path ("/index.html") to its Brotli-compressed bytes.
// Built at compile time with a perfect hash: one hash and one key comparison per lookup.

#include <cstdint>
#include <span>
#include <string_view>

#include "kelvari/shell/asset_hash.h"

namespace kelvari::shell {

struct AssetEntry {
  std::string_view path;       // absolute path inside the packed folder, starting with '/'
  std::uint32_t blob_offset;   // into the table's blob data
  std::uint32_t blob_size;     // compressed size
  std::uint32_t raw_size;      // size after decompression
};

// Per-bucket displacement of the hash-and-displace scheme (see asset_hash.h).
struct AssetDisplacement {
  std::uint32_t d1;
  std::uint32_t d2;
};

class AssetTable {
 public:
  // entries are laid out by slot: entries[slot_of(path)] holds path.
  constexpr AssetTable(std::uint64_t seed, std::span<const AssetDisplacement> displacements,
                       std::span<const AssetEntry> entries, std::span<const std::uint8_t> blobs)
      : seed_(seed), displacements_(displacements), entries_(entries), blobs_(blobs) {}

  // The entry stored under exactly this path, or nullptr.
  const AssetEntry* find(std::string_view path) const {
    if (entries_.empty()) return nullptr;
    const AssetHash h = asset_hash(path, seed_);
    const AssetDisplacement& d = displacements_[asset_bucket(h, displacements_.size())];
    const AssetEntry& entry = entries_[asset_slot(h, d.d1, d.d2, entries_.size())];
    return entry.path == path ? &entry : nullptr;
  }

  std::span<const std::uint8_t> compressed(const AssetEntry& entry) const {
    return blobs_.subspan(entry.blob_offset, entry.blob_size);
  }

  std::span<const AssetEntry> entries() const { return entries_; }
  std::size_t size() const { return entries_.size(); }
  std::span<const std::uint8_t> blob_data() const { return blobs_; }

 private:
  std::uint64_t seed_;
  std::span<const AssetDisplacement> displacements_;
  std::span<const AssetEntry> entries_;
  std::span<const std::uint8_t> blobs_;
};

}  // namespace kelvari::shell
