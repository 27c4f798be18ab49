#pragma once
// Assembly entry point for storage: opens the object store of the data folder, publishes it in
// the module context's services and adds the /v0/b/ endpoints. An error when the object store
// cannot be opened; the server then does not start.
#include "module/module_context.h"
#include "http/server.h"

namespace kelvari::backend {
Status register_storage_routes(http::Router& router, ModuleContext& context);
}  // namespace kelvari::backend
