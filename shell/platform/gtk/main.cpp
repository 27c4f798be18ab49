// build/kelvari: the desktop app on Linux.
#include "gtk_platform.h"

#include "kelvari/shell/packed_assets.h"
#include "kelvari/shell/startup.h"

int main() {
  kelvari::gtk::GtkPlatform platform;
  return kelvari::shell::run(platform, kelvari::shell::packed_assets());
}
