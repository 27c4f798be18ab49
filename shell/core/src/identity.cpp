/*
 * Keeps the identity of this build in one constant object, so the returned reference and its views
 * stay valid throughout the program; KELVARI_VERSION has to expand to a string literal.
 */
#include "kelvari/shell/identity.h"

#ifndef KELVARI_VERSION
#error "KELVARI_VERSION must be defined by the build (VERSION file)"
#endif

namespace kelvari::shell {

const AppIdentity& app_identity() {
  static constexpr AppIdentity identity{
      .product_name = "Kelvari",
      .version = KELVARI_VERSION,
      .bundle_id = "com.kelvari.desktop",
      .description = "Kelvari Desktop",
      .package_name = "kelvari-desktop",
      .icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                "icons/icon.ico"},
  };
  return identity;
}

}  // namespace kelvari::shell
