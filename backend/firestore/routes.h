#pragma once
// Registers the Firestore wire surface on the server:
//   POST /v1/projects/{p}/databases/{d}/documents:commit | :batchGet | :beginTransaction | :rollback
//   POST /v1/projects/{p}/databases/{d}/documents[/{parent}]:runQuery | :runAggregationQuery
//   GET|POST /google.firestore.v1.Firestore/Listen/channel and .../Write/channel (WebChannel)
// Access decisions come from the firestore::PolicySlot published in context.services (an
// OrgAccessPolicy unless the assembly installs another policy, before or after this call).
namespace kelvari::http {
class Router;
}
namespace kelvari::backend {
struct ModuleContext;
}

namespace kelvari::firestore {

void register_firestore_routes(http::Router& router, backend::ModuleContext& context);

}  // namespace kelvari::firestore
