#pragma once
// Packs a folder or a list of files in memory, for tests that need a real table.

#include <memory>

#include "collect.h"
#include "compress.h"
#include "pack.h"

namespace kelvari::test {

struct OwnedTable {
  packer::PackedTable packed;
  packer::TableView view;
  shell::AssetTable table() const { return view.table(); }
};

inline std::unique_ptr<OwnedTable> pack_files(const std::vector<packer::InputFile>& files,
                                              const packer::Compressor& compress = packer::brotli_compress) {
  auto packed = packer::pack(files, compress);
  if (!packed) return nullptr;
  auto owned = std::make_unique<OwnedTable>(OwnedTable{std::move(packed.value()), {}});
  owned->view = packer::view_of(owned->packed);
  return owned;
}

inline std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

}  // namespace kelvari::test
