#pragma once
// Writes the generated C++ source (entries, displacements) and the binary blob file it
// embeds with the assembler's .incbin: compiling megabytes of data as a byte-array
// initialiser would take far longer and much more memory.

#include <filesystem>
#include <string>

#include "pack.h"

namespace kelvari::packer {

// The source text defining kelvari::shell::packed_assets() over blob_path.
std::string render_source(const PackedTable& table, const std::filesystem::path& blob_path);

// Replaces path's content only when it differs, so an unchanged table does not rebuild.
// True when the file was written.
shell::Result<bool> write_if_changed(const std::filesystem::path& path, std::string_view content);

}  // namespace kelvari::packer
