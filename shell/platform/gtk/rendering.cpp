#include "rendering.h"

#include <glib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace kelvari::gtk {
namespace {

bool gpu_render_node_available() {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("renderD", 0) == 0 && access(entry.path().c_str(), R_OK | W_OK) == 0) return true;
  }
  return false;
}

}  // namespace

Rendering choose_rendering() {
  const char* setting = std::getenv("KELVARI_RENDERING");
  const std::string_view chosen = setting != nullptr ? setting : "";
  if (chosen == "software") return Rendering::Software;
  if (chosen == "gpu") return Rendering::Gpu;
  if (!chosen.empty()) g_printerr("kelvari: KELVARI_RENDERING=%s is neither software nor gpu; ignored\n", setting);
  return gpu_render_node_available() ? Rendering::Gpu : Rendering::Software;
}

void apply_to_toolkit(Rendering rendering) {
  if (rendering != Rendering::Software) return;
  g_setenv("GDK_DEBUG", "gl-disable", /*overwrite=*/FALSE);
  g_setenv("GSK_RENDERER", "cairo", /*overwrite=*/FALSE);  // GTK would still try GL first and say so
}

}  // namespace kelvari::gtk
