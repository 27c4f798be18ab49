#include "pack.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <map>
#include <thread>

#include "perfect_hash.h"

namespace kelvari::packer {
namespace {

constexpr std::size_t kMaxSize = std::numeric_limits<std::uint32_t>::max();

struct Blob {
  const std::vector<std::uint8_t>* raw;
  std::vector<std::uint8_t> compressed;
  std::string error;
};

// Quality 11 is slow (about 1 MB/s); compressing distinct files on all cores keeps the
// build short.
void compress_all(std::vector<Blob>& blobs, const Compressor& compress) {
  std::atomic<std::size_t> next{0};
  const auto worker = [&] {
    for (std::size_t i = next++; i < blobs.size(); i = next++) {
      auto result = compress(*blobs[i].raw);
      if (result) blobs[i].compressed = std::move(result.value());
      else blobs[i].error = result.error();
    }
  };
  const unsigned threads = std::clamp<unsigned>(std::thread::hardware_concurrency(), 1, 16);
  std::vector<std::jthread> pool;
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(worker);
  worker();
}

}  // namespace

shell::Result<PackedTable> pack(const std::vector<InputFile>& files, const Compressor& compress) {
  // Identical contents share one blob; map from content to blob index.
  std::map<std::vector<std::uint8_t>, std::size_t> blob_of_content;
  std::vector<Blob> blobs;
  std::vector<std::size_t> blob_of_file(files.size());
  std::vector<std::string> keys;
  PackedTable table;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (files[i].bytes.size() > kMaxSize) return shell::Error{"file too large: " + files[i].key};
    auto [it, inserted] = blob_of_content.try_emplace(files[i].bytes, blobs.size());
    if (inserted) blobs.push_back({&it->first, {}, {}});
    blob_of_file[i] = it->second;
    keys.push_back(files[i].key);
    table.raw_bytes += files[i].bytes.size();
  }
  std::vector<std::string> sorted = keys;
  std::sort(sorted.begin(), sorted.end());
  if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end())
    return shell::Error{"duplicate asset path"};

  compress_all(blobs, compress);
  std::vector<std::uint32_t> offsets;
  for (const Blob& blob : blobs) {
    if (!blob.error.empty()) return shell::Error{blob.error};
    if (table.blob_data.size() + blob.compressed.size() > kMaxSize)
      return shell::Error{"packed data exceeds 4 GiB"};
    offsets.push_back(static_cast<std::uint32_t>(table.blob_data.size()));
    table.blob_data.insert(table.blob_data.end(), blob.compressed.begin(), blob.compressed.end());
  }
  table.distinct_blobs = blobs.size();

  auto hash = build_perfect_hash(keys);
  if (!hash) return shell::Error{"no perfect hash found for the asset paths"};
  table.seed = hash->seed;
  table.displacements = std::move(hash->displacements);
  table.entries.resize(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    const Blob& blob = blobs[blob_of_file[i]];
    table.entries[hash->slot_of_key[i]] = {files[i].key, offsets[blob_of_file[i]],
                                           static_cast<std::uint32_t>(blob.compressed.size()),
                                           static_cast<std::uint32_t>(files[i].bytes.size())};
  }
  return table;
}

TableView view_of(const PackedTable& table) {
  TableView view{{}, &table};
  for (const PackedEntry& e : table.entries)
    view.entries.push_back({e.path, e.blob_offset, e.blob_size, e.raw_size});
  return view;
}

shell::AssetTable TableView::table() const {
  return shell::AssetTable(source->seed, source->displacements, entries, source->blob_data);
}

}  // namespace kelvari::packer
