/*
 * Connects storage to the HTTP router. The store is opened first, so a failure returns before a
 * service is published or a route added; the published store and the one behind the handler are
 * the same object.
 */
#include "storage/module.h"

#include "rules/catalog.h"
#include "storage/storage_service.h"

namespace kelvari::backend {

Status register_storage_routes(http::Router& router, ModuleContext& context) {
  auto objects = storage::ObjectStore::open(context.settings.data_dir);
  if (!objects.ok()) return objects.error().with_context("storage");
  context.services.put<storage::ObjectStore>(objects.value());
  storage::StorageLimits limits;
  limits.bucket = context.settings.storage_bucket;
  limits.quota_bytes_per_person = context.settings.storage_quota_mb * 1024 * 1024;
  auto service = std::make_shared<storage::StorageService>(
      objects.value(), rules::storage_rules({.test_sandbox = context.settings.sandbox}), context.tokens, limits);
  http::RouteOptions options;
  options.max_body_bytes = storage::kMaxRequestBytes;
  // The captured shared_ptr keeps the service alive as long as the handler exists.
  router.add_prefix("*", "/v0/b/", [service](const std::shared_ptr<http::Exchange>& ex) {
    ex->respond(service->handle(ex->request()));
  }, options);
  return Status::OK();
}

}  // namespace kelvari::backend
