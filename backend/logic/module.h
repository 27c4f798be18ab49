#pragma once
// Assembly entry point: builds the server-logic runtime on the backend's store and accounts,
// registers every feature, adds the callable endpoint and starts triggers and timers. The
// runtime is published in the module context's services for modules registered later.
#include "module/module_context.h"
#include "http/server.h"

namespace kelvari::backend {
void register_logic_routes(http::Router& router, ModuleContext& context);
}  // namespace kelvari::backend
