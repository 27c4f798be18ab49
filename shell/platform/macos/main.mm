// Kelvari.app: the desktop app on macOS.
#include "mac_platform.h"

#include "kelvari/shell/packed_assets.h"
#include "kelvari/shell/startup.h"

int main() {
  @autoreleasepool {
    kelvari::macos::MacPlatform platform;
    return kelvari::shell::run(platform, kelvari::shell::packed_assets());
  }
}
