#pragma once
// Assembly entry point of the functions runtime: builds it on the module context's stores
// (documents, accounts, and the object store the storage module published), lets `features`
// register their callables, triggers and timers, adds the callable endpoint and starts
// triggers and timers. The runtime is published in the context's services and stops with the
// backend. An error when the object store has not been published (storage registers first).
#include <functional>

#include "functions/runtime.h"
#include "core/result.h"
#include "module/module_context.h"

namespace kelvari::http {
class Router;
}

namespace kelvari::functions {

Status register_runtime(http::Router& router, backend::ModuleContext& context,
                                 const std::function<void(Runtime&)>& features);

}  // namespace kelvari::functions
