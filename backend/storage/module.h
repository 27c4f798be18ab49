#pragma once
// Assembly entry point for storage: opens the object store of the data folder, publishes it in
// the module context's services and adds the /v0/b/ endpoints.
#include "module/module_context.h"
#include "http/server.h"

namespace kelvari::backend {
void register_storage_routes(http::Router& router, ModuleContext& context);
}  // namespace kelvari::backend
