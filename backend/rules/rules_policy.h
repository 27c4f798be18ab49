#pragma once
// The rules table as the Firestore layer's access policy: every client read, query and write
// passes through it.
#include <memory>

#include "firestore/access_policy.h"
#include "rules/document_access.h"
#include "rules/rules_settings.h"
#include "store/document_store.h"

namespace kelvari::rules {

Principal principal_of(const firestore::OptionalCaller& caller);

class RulesAccessPolicy final : public firestore::AccessPolicy {
 public:
  // `store` serves predicates that read other documents (e.g. the caller's profile).
  RulesAccessPolicy(RulesSettings settings, std::shared_ptr<fs::DocumentStore> store);

  firestore::AccessDecision may_read(const firestore::OptionalCaller& caller, const fs::ResourcePath& path,
                                     const fs::Document* doc) const override;
  firestore::AccessDecision may_write(const firestore::OptionalCaller& caller, const fs::ResourcePath& path,
                                      const fs::Document* before, const fs::Document* after) const override;
  firestore::AccessDecision may_query(const firestore::OptionalCaller& caller, const fs::Query& query) const override;
  bool needs_document_content() const override { return true; }

 private:
  // Test setting only: a collection group at the root (the SDK's collectionGroup()) whose
  // documents all lie under "sandbox/" at the time of the query.
  bool sandbox_only_group(const fs::Query& query) const;

  RulesSettings settings_;
  std::shared_ptr<fs::DocumentStore> store_;
  DocumentAccess access_;
};

}  // namespace kelvari::rules
