// Kelvari.app: the desktop app on macOS.
#include "mac_platform.h"

#include "kelvari/shell/packed_assets.h"
#include "kelvari/shell/startup.h"

#ifdef KELVARI_EMBED_BACKEND
#include "embedded_backend_service.h"
#endif

int main() {
  @autoreleasepool {
#ifdef KELVARI_EMBED_BACKEND
    kelvari::macos::MacPlatform platform(kelvari::platform::embedded_backend_services());
#else
    kelvari::macos::MacPlatform platform;
#endif
    return kelvari::shell::run(platform, kelvari::shell::packed_assets());
  }
}
