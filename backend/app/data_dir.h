#pragma once
// Where the backend keeps its data, and the check that it can.
#include <filesystem>

#include "core/result.h"

namespace kelvari::backend {

// $KELVARI_DATA_DIR, else $XDG_DATA_HOME/kelvari, else ~/.local/share/kelvari.
std::filesystem::path default_data_dir();

// Creates the folder (owner-only) if missing and proves it is writable. Fails with failed_precondition.
Status prepare_data_dir(const std::filesystem::path& dir);

}  // namespace kelvari::backend
