#include "logic/module.h"

#include "functions/http_endpoint.h"
#include "functions/runtime.h"
#include "logic/features.h"
#include "storage/object_store.h"

namespace kelvari::backend {

void register_logic_routes(http::Router& router, ModuleContext& context) {
  functions::RuntimeOptions options;
  options.data_dir = context.settings.data_dir;
  options.test_setting = context.settings.sandbox;
  auto runtime = std::make_shared<functions::Runtime>(context.store, context.accounts, options);
  if (auto objects = context.services.get<storage::ObjectStore>()) runtime->services().put(objects);
  logic::register_features(*runtime);
  functions::add_callable_route(router, context.settings.project_id, runtime, context.tokens);
  runtime->start();
  context.services.put<functions::Runtime>(runtime);
  context.on_stop([runtime] { runtime->stop(); });
}

}  // namespace kelvari::backend
