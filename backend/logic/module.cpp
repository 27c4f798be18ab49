#include "logic/module.h"

#include "functions/runtime.h"
#include "logic/account_deletion.h"
#include "logic/features.h"

namespace kelvari::backend {

Status register_logic_routes(http::Router& router, ModuleContext& context) {
  auto registered = functions::register_runtime(router, context, logic::register_features);
  if (!registered.ok()) return registered;
  // The sign-in service's own delete (the SDK's deleteUser()) erases what deleteMyAccount erases.
  context.services.put<backend::AccountEraser>(logic::member_eraser(*context.services.get<functions::Runtime>()));
  return Status::OK();
}

}  // namespace kelvari::backend
