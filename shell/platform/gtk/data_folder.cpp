#include "data_folder.h"

#include <glib.h>

#include <cstdlib>

namespace kelvari::gtk {
namespace {

const char* non_empty_env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

}  // namespace

std::filesystem::path data_folder() {
  if (const char* dir = non_empty_env("KELVARI_DATA_DIR")) return dir;
  if (const char* xdg = non_empty_env("XDG_DATA_HOME")) return std::filesystem::path(xdg) / "kelvari";
  return std::filesystem::path(g_get_home_dir()) / ".local" / "share" / "kelvari";
}

std::filesystem::path web_data_folder(const std::filesystem::path& data) { return data / "webdata"; }

std::filesystem::path web_cache_folder(const std::filesystem::path& data) { return data / "webcache"; }

}  // namespace kelvari::gtk
