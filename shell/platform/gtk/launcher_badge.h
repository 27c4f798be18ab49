#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <thread>

namespace kelvari::gtk {

// The unread count on the launcher icon, published the way Unity-compatible docks and
// panels (Dash to Dock, Plank, KDE's task manager) listen for it: the
// com.canonical.Unity.LauncherEntry "Update" signal on the session bus.
class LauncherBadge {
 public:
  static constexpr const char* kObjectPath = "/com/kelvari/desktop/launcher";
  static constexpr const char* kAppUri = "application://com.kelvari.desktop.desktop";

  LauncherBadge() = default;
  LauncherBadge(const LauncherBadge&) = delete;
  LauncherBadge& operator=(const LauncherBadge&) = delete;
  ~LauncherBadge();

  // Takes the bus the application registered on; without one the badge stays silent.
  void attach(GDBusConnection* connection);

  // 0 hides the badge. Calls from any thread but the one that created the badge are ignored:
  // the bus connection and the dock state belong to the main loop.
  void set(std::uint32_t count);

 private:
  std::thread::id main_thread_ = std::this_thread::get_id();
  GDBusConnection* connection_ = nullptr;
};

}  // namespace kelvari::gtk
