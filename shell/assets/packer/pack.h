#pragma once
// Turns the collected files into the table layout: one compressed blob per distinct file
// content, entries ordered by perfect-hash slot.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "collect.h"
#include "kelvari/shell/asset_table.h"
#include "kelvari/shell/result.h"

namespace kelvari::packer {

struct PackedEntry {
  std::string path;
  std::uint32_t blob_offset;
  std::uint32_t blob_size;
  std::uint32_t raw_size;
};

struct PackedTable {
  std::uint64_t seed = 0;
  std::vector<shell::AssetDisplacement> displacements;
  std::vector<PackedEntry> entries;  // by slot
  std::vector<std::uint8_t> blob_data;
  std::size_t distinct_blobs = 0;
  std::size_t raw_bytes = 0;  // sum over entries
};

using Compressor = std::function<shell::Result<std::vector<std::uint8_t>>(std::span<const std::uint8_t>)>;

// Compresses each distinct content once (in parallel). Fails on duplicate keys, files of
// 4 GiB or more, or a compressor error.
shell::Result<PackedTable> pack(const std::vector<InputFile>& files, const Compressor& compress);

// A lookup view over a packed table (for tests and tools); table must outlive the result.
struct TableView {
  std::vector<shell::AssetEntry> entries;
  shell::AssetTable table() const;
  const PackedTable* source;
};
TableView view_of(const PackedTable& table);

}  // namespace kelvari::packer
