#pragma once
// Assembly entry point of the server logic: the functions runtime (functions/module.h) with
// every feature of this folder registered on it. An error when the runtime cannot start.
#include "functions/module.h"

namespace kelvari::backend {
Status register_logic_routes(http::Router& router, ModuleContext& context);
}  // namespace kelvari::backend
