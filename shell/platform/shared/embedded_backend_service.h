#pragma once
// The local backend inside the desktop app: started on an ephemeral loopback port before the
// window loads (data in the app's data folder), announced to the pages as
// kelvari://app/backend.json, stopped cleanly on quit.

#include "app_services.h"

namespace kelvari::platform {

AppServices embedded_backend_services();

}  // namespace kelvari::platform
