#pragma once
// Registers the Firestore wire surface on the server:
//   POST /v1/projects/{p}/databases/{d}/documents:commit | :batchGet | :beginTransaction | :rollback
//   POST /v1/projects/{p}/databases/{d}/documents[/{parent}]:runQuery | :runAggregationQuery
//   GET|POST /google.firestore.v1.Firestore/Listen/channel and .../Write/channel (WebChannel)
// Access decisions come from the firestore::PolicySlot the assembly publishes in
// context.services before this call (the rules table); without one the routes are not added
// and the error says why, so the server refuses to start.
#include "core/result.h"

namespace kelvari::http {
class Router;
}
namespace kelvari::backend {
struct ModuleContext;
}

namespace kelvari::firestore {

Status register_firestore_routes(http::Router& router, backend::ModuleContext& context);

}  // namespace kelvari::firestore
