#pragma once
// Which manager-statistics scopes a member may read: the one decision the rules (reads of
// managerStats) and the server logic's callables (reports, analyses) both make, computed from
// the member's profile, their manager scope document and the service tree.
//
//   - role "admin": every scope, "global" included;
//   - the manager flag (role "manager" or isManager true), never "global":
//       role exactly "manager" with a scope document listing services: those services;
//       else a primaryServiceId: that service and its active descendants (reached through
//       active services only);
//       else every active service;
//   - anybody else: nothing.
#include <functional>
#include <optional>
#include <string>

#include "core/value.h"

namespace kelvari::fs {

struct ServiceRecord {
  std::optional<std::string> parent_id;
  bool active = true;
};
// The service document `id`, or nullopt when there is none.
using ServiceLookup = std::function<std::optional<ServiceRecord>(const std::string& id)>;

inline constexpr const char* kGlobalScopeKey = "global";

// `profile`: the member's profile (nullptr: none); `scope_document`: their
// managerScopes/{uid} (nullptr: none); `scope_key`: a service id or "global".
bool may_read_manager_scope(const Map* profile, const Map* scope_document, const std::string& scope_key,
                            const ServiceLookup& services);

// The service document's fields as a record.
ServiceRecord service_record(const Map& service);

}  // namespace kelvari::fs
