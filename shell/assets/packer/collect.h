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

// The client build's list of content-hashed files (for the website's cache headers).
inline constexpr const char* kWebsiteListName = ".kelvari-immutable";

// Every regular file under root (recursively), sorted by key, except what the client build
// writes for the website only: that list, and "x.br" / "x.gz" copies beside a file "x".
shell::Result<std::vector<InputFile>> collect_files(const std::filesystem::path& root);

}  // namespace kelvari::packer
