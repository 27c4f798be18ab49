#pragma once
// Remembers compressed blobs between builds: quality 11 costs about a second per megabyte,
// and most files of a client rebuild are unchanged. A cached blob is used only after it
// decompresses to exactly the input, so a stale or damaged cache can never change the table.

#include <filesystem>
#include <mutex>
#include <set>
#include <string>

#include "pack.h"

namespace kelvari::packer {

class CompressionCache {
 public:
  CompressionCache(std::filesystem::path folder, Compressor compress);

  // Thread-safe; usable as a Compressor.
  shell::Result<std::vector<std::uint8_t>> operator()(std::span<const std::uint8_t> raw);

  // Removes cached blobs this run did not use.
  void prune() const;

  std::size_t hits() const { return hits_; }

 private:
  std::filesystem::path folder_;
  Compressor compress_;
  mutable std::mutex mutex_;
  std::set<std::string> used_;
  std::size_t hits_ = 0;
};

}  // namespace kelvari::packer
