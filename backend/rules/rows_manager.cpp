// The manager statistics published by the server logic (orgs/{orgId}/managerStats): read one
// document at a time by those allowed to see its scope (core/manager_access.h, the decision the
// callables share), never listed, never written by a client. The backend's own counters
// (orgs/{orgId}/stats/**) have no row: nobody reads them.
#include "core/manager_access.h"
#include "rules/catalog.h"

namespace kelvari::rules {

namespace {

bool is_week_key(const std::string& s) {
  if (s.size() != 8 || s[4] != '-' || s[5] != 'W') return false;
  for (int i : {0, 1, 2, 3, 6, 7})
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

// The scope key a document id names: weekly_{scope}_{week}, pulse_{scope}, analytics_{scope}.
std::optional<std::string> scope_key_of(const std::string& id) {
  if (id.starts_with("weekly_") && id.size() > 7 + 9 && id[id.size() - 9] == '_' &&
      is_week_key(id.substr(id.size() - 8)))
    return id.substr(7, id.size() - 7 - 9);
  for (const char* prefix : {"pulse_", "analytics_"}) {
    std::string p = prefix;
    if (id.starts_with(p) && id.size() > p.size()) return id.substr(p.size());
  }
  return std::nullopt;
}

bool may_read_statistics(const RuleContext& c) {
  if (!when::member_of_org(c) || !c.request.lookup) return false;
  const std::string org = "orgs/" + c.param("orgId");
  auto profile = c.request.lookup(org + "/users/" + c.who().uid);
  if (!profile) return false;
  auto scope_document = c.request.lookup(org + "/managerScopes/" + c.who().uid);
  fs::ServiceLookup services = [&](const std::string& id) -> std::optional<fs::ServiceRecord> {
    auto s = c.request.lookup(org + "/services/" + id);
    if (!s) return std::nullopt;
    return fs::service_record(*s);
  };
  // Any other document is the administrator's, like "global".
  std::string key = scope_key_of(c.param("docId")).value_or(fs::kGlobalScopeKey);
  return fs::may_read_manager_scope(&*profile, scope_document ? &*scope_document : nullptr, key, services);
}

}  // namespace

void add_manager_rows(RulesTable& table, const RulesSettings&) {
  Row stats{"orgs/{orgId}/managerStats/{docId}",
            "a scope's statistics are read by its managers and the administrator, one document at a time"};
  stats.get = may_read_statistics;
  table.add(std::move(stats));
}

}  // namespace kelvari::rules
