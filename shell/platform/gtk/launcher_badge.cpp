#include "launcher_badge.h"

namespace kelvari::gtk {

LauncherBadge::~LauncherBadge() {
  if (connection_ != nullptr) g_object_unref(connection_);
}

void LauncherBadge::attach(GDBusConnection* connection) {
  if (connection_ != nullptr) g_object_unref(connection_);
  connection_ = connection != nullptr ? G_DBUS_CONNECTION(g_object_ref(connection)) : nullptr;
}

void LauncherBadge::set(std::uint32_t count) {
  if (std::this_thread::get_id() != main_thread_ || connection_ == nullptr) return;
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&properties, "{sv}", "count", g_variant_new_int64(count));
  g_variant_builder_add(&properties, "{sv}", "count-visible", g_variant_new_boolean(count > 0));
  GError* error = nullptr;
  if (!g_dbus_connection_emit_signal(connection_, nullptr, kObjectPath,
                                     "com.canonical.Unity.LauncherEntry", "Update",
                                     g_variant_new("(sa{sv})", kAppUri, &properties), &error)) {
    // The badge is decoration: a bus failure must never disturb the page.
    g_debug("launcher badge not sent: %s", error->message);
    g_error_free(error);
  }
}

}  // namespace kelvari::gtk
