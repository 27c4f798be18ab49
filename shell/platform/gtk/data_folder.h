#pragma once

#include <filesystem>

namespace kelvari::gtk {

// The user's data folder: web data, the backend's database and objects.
// $KELVARI_DATA_DIR wins (tests give each run its own), then $XDG_DATA_HOME/kelvari,
// then ~/.local/share/kelvari.
std::filesystem::path data_folder();

// Where WebKit keeps web storage, IndexedDB and its cache, inside the data folder.
std::filesystem::path web_data_folder(const std::filesystem::path& data);
std::filesystem::path web_cache_folder(const std::filesystem::path& data);

}  // namespace kelvari::gtk
