#pragma once
// The policy the wire-layer tests run under: a signed-in caller may read and write only below
// "orgs/{its orgId claim}"; nothing without a token. The product's policy is the rules table
// (backend/rules); these tests exercise the wire layer, not the rules.
#include "firestore/access_policy.h"

namespace kelvari::firestore::testing {

class OrgAccessPolicy final : public AccessPolicy {
 public:
  AccessDecision may_read(const OptionalCaller& caller, const fs::ResourcePath& path,
                          const fs::Document*) const override {
    return decide(may_access(caller, path));
  }
  AccessDecision may_write(const OptionalCaller& caller, const fs::ResourcePath& path, const fs::Document*,
                           const fs::Document*) const override {
    return decide(may_access(caller, path));
  }
  AccessDecision may_query(const OptionalCaller& caller, const fs::Query& query) const override {
    // Every document of the query lies below its parent, or (for a root collection) in the
    // collection itself; a root collection group reaches every organisation.
    if (query.parent.empty()) {
      if (query.all_descendants) return AccessDecision::deny();
      return decide(may_access(caller, fs::ResourcePath({query.collection_id})));
    }
    return decide(may_access(caller, query.parent));
  }
  bool needs_document_content() const override { return false; }

 private:
  static AccessDecision decide(bool allowed) { return allowed ? AccessDecision::allow() : AccessDecision::deny(); }
  static bool may_access(const OptionalCaller& caller, const fs::ResourcePath& path) {
    if (!caller || caller->uid.empty() || !caller->org_id || caller->org_id->empty()) return false;
    const auto& s = path.segments();
    return s.size() >= 2 && s[0] == "orgs" && s[1] == *caller->org_id;
  }
};

}  // namespace kelvari::firestore::testing
