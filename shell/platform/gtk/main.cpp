// build/kelvari: the desktop app on Linux.
#include "gtk_platform.h"

#include "kelvari/shell/packed_assets.h"
#include "kelvari/shell/startup.h"

#ifdef KELVARI_EMBED_BACKEND
#include "embedded_backend_service.h"
#endif

int main(int argc, char** argv) {
#ifdef KELVARI_EMBED_BACKEND
  kelvari::gtk::GtkPlatform platform(argc, argv, kelvari::platform::embedded_backend_services());
#else
  kelvari::gtk::GtkPlatform platform(argc, argv);
#endif
  return kelvari::shell::run(platform, kelvari::shell::packed_assets());
}
