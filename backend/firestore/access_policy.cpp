#include "firestore/access_policy.h"

#include <chrono>

namespace kelvari::firestore {
namespace {

// True when `path` lies at or below the document `orgs/{org}` or the collection `sandbox`.
bool under_org(const fs::ResourcePath& path, const std::string& org) {
  const auto& s = path.segments();
  return s.size() >= 2 && s[0] == "orgs" && s[1] == org;
}

bool under_sandbox(const fs::ResourcePath& path) {
  const auto& s = path.segments();
  return !s.empty() && s[0] == "sandbox";
}

}  // namespace

bool token_expired(const OptionalCaller& caller) {
  if (!caller) return false;
  const auto exp = caller->claims.find("exp");
  if (exp == caller->claims.end() || !exp->is_number()) return false;
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  return exp->get<double>() <= static_cast<double>(now);
}

CredentialCheck expiry_check(const OptionalCaller& caller) {
  return [caller]() -> std::optional<std::string> {
    if (token_expired(caller)) return "The caller's credentials have expired; sign in again.";
    return std::nullopt;
  };
}

bool OrgAccessPolicy::may_access(const OptionalCaller& caller, const fs::ResourcePath& path) const {
  if (!caller || caller->uid.empty()) return false;
  if (sandbox_ && under_sandbox(path)) return true;
  return caller->org_id && !caller->org_id->empty() && under_org(path, *caller->org_id);
}

AccessDecision OrgAccessPolicy::may_read(const OptionalCaller& caller, const fs::ResourcePath& path,
                                         const fs::Document*) const {
  return may_access(caller, path) ? AccessDecision::allow() : AccessDecision::deny();
}

AccessDecision OrgAccessPolicy::may_write(const OptionalCaller& caller, const fs::ResourcePath& path,
                                          const fs::Document*, const fs::Document*) const {
  return may_access(caller, path) ? AccessDecision::allow() : AccessDecision::deny();
}

AccessDecision OrgAccessPolicy::may_query(const OptionalCaller& caller, const fs::Query& query) const {
  // Every document of the query lies below its parent, or (for a root collection) in the
  // collection itself; a root collection group reaches every organisation.
  if (query.parent.empty()) {
    if (query.all_descendants) return AccessDecision::deny();
    return may_access(caller, fs::ResourcePath({query.collection_id}))
               ? AccessDecision::allow()
               : AccessDecision::deny();
  }
  return may_access(caller, query.parent) ? AccessDecision::allow() : AccessDecision::deny();
}

}  // namespace kelvari::firestore
