#include "logic/module.h"

#include "logic/features.h"

namespace kelvari::backend {

backend::Status register_logic_routes(http::Router& router, ModuleContext& context) {
  return functions::register_runtime(router, context, logic::register_features);
}

}  // namespace kelvari::backend
