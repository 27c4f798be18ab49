#pragma once
// Everything the platform port needs to build the application: identity, the one window,
// the packed assets and what the pages may do.

#include <array>
#include <cstdint>
#include <string_view>

#include "kelvari/shell/asset_table.h"
#include "kelvari/shell/identity.h"
#include "kelvari/shell/result.h"

namespace kelvari::shell {

struct LogicalSize {
  std::uint32_t width;
  std::uint32_t height;
};

struct WindowDescription {
  std::string_view label = "main";
  std::string_view title = "Kelvari";
  std::string_view start_page = "index.html";  // a packed asset, not a remote address
  LogicalSize inner_size{1280, 820};
  LogicalSize min_inner_size{900, 600};  // no maximum
  bool centred = true;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool decorations = true;
  bool shadow = true;
  bool visible = true;
  bool focused = true;
  bool focusable = true;
  bool fullscreen = false;
  bool maximized = false;
  bool transparent = false;
  bool always_on_top = false;
  bool always_on_bottom = false;
  bool visible_on_all_workspaces = false;
  bool content_protected = false;
  bool skip_taskbar = false;
  bool hidden_title = false;
  bool file_drop = true;
  bool private_data_store = false;  // web storage persists across launches
  bool zoom_hotkeys = false;
  bool scripts_enabled = true;
  bool link_preview = true;
};

struct Permissions {
  bool version_readable = true;
  std::array<std::string_view, 4> open_address_schemes = {"http", "https", "mailto", "tel"};
};

struct AppDescription {
  AppIdentity identity;
  SemVer version;  // identity.version, parsed
  WindowDescription window;
  Permissions permissions;
  const AssetTable& assets;
};

// Fails when identity.version is not a semantic version.
Result<AppDescription> build_app_description(const AppIdentity& identity, const AssetTable& assets);

}  // namespace kelvari::shell
