#pragma once
// Reads the files of the folder to pack.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "kelvari/shell/result.h"

namespace kelvari::packer {

struct InputFile {
  std::string key;  // "/" + path relative to the folder, with '/' separators
  std::vector<std::uint8_t> bytes;
};

// Every regular file under root (recursively), sorted by key.
shell::Result<std::vector<InputFile>> collect_files(const std::filesystem::path& root);

}  // namespace kelvari::packer
