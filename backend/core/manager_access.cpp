#include "core/manager_access.h"

namespace kelvari::fs {

namespace {

std::string text(const Map* m, const char* field) {
  if (!m) return "";
  auto it = m->find(field);
  return it != m->end() && it->second.type() == Value::Type::string ? it->second.as_string() : "";
}

bool truthy(const Map* m, const char* field) {
  if (!m) return false;
  auto it = m->find(field);
  return it != m->end() && it->second.type() == Value::Type::boolean && it->second.as_boolean();
}

// `key` is `root` or lies below it through active services only.
bool within(const std::string& key, const std::string& root, const ServiceLookup& services) {
  if (key == root) return true;
  std::string at = key;
  for (int depth = 0; depth < 64; ++depth) {  // a parentId cycle ends here
    auto service = services(at);
    if (!service || !service->active || !service->parent_id) return false;
    if (*service->parent_id == root) return true;
    at = *service->parent_id;
  }
  return false;
}

}  // namespace

ServiceRecord service_record(const Map& service) {
  ServiceRecord r;
  if (auto p = service.find("parentId"); p != service.end() && p->second.type() == Value::Type::string)
    r.parent_id = p->second.as_string();
  if (auto a = service.find("isActive"); a != service.end() && a->second.type() == Value::Type::boolean)
    r.active = a->second.as_boolean();
  return r;
}

bool may_read_manager_scope(const Map* profile, const Map* scope_document, const std::string& scope_key,
                            const ServiceLookup& services) {
  if (!profile || scope_key.empty()) return false;
  const std::string role = text(profile, "role");
  if (role == "admin") return true;
  if (role != "manager" && !truthy(profile, "isManager")) return false;
  if (scope_key == kGlobalScopeKey) return false;
  if (role == "manager" && scope_document) {
    auto list = scope_document->find("allServiceIds");
    if (list != scope_document->end() && list->second.is_array() && !list->second.as_array().empty()) {
      for (const auto& id : list->second.as_array())
        if (id.type() == Value::Type::string && id.as_string() == scope_key) return true;
      return false;
    }
  }
  const std::string primary = text(profile, "primaryServiceId");
  if (!primary.empty()) return within(scope_key, primary, services);
  auto service = services(scope_key);
  return service && service->active;
}

}  // namespace kelvari::fs
