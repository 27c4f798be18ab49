#pragma once
// The Firestore RPCs as the REST surface and the Write stream use them: every read and write
// is checked against the access policy for the caller, then handed to the document store and
// the query engine. Requests and answers are proto3 JSON.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/document.h"
#include "core/resource_name.h"
#include "core/result.h"
#include "firestore/access_policy.h"
#include "store/document_store.h"

namespace kelvari::firestore {

// The policy in force; looked up per request so that the assembly can install another one.
using PolicyProvider = std::function<std::shared_ptr<const AccessPolicy>()>;

class DocumentService {
 public:
  DocumentService(std::shared_ptr<fs::DocumentStore> store, PolicyProvider policy,
                  std::string project_id);

  // "projects/{p}/databases/{d}" → the database, if this server serves that project.
  Result<fs::DatabaseId> database(std::string_view project, std::string_view database) const;
  Result<fs::DatabaseId> database_from_root(std::string_view root) const;

  // Each returns the response body (a JSON array for the streaming verbs).
  Result<nlohmann::json> batch_get(const OptionalCaller& caller, const fs::DatabaseId& db,
                                       const nlohmann::json& body);
  Result<nlohmann::json> commit(const OptionalCaller& caller, const fs::DatabaseId& db,
                                    const nlohmann::json& body);
  Result<nlohmann::json> run_query(const OptionalCaller& caller, const fs::DatabaseId& db,
                                       const fs::ResourcePath& parent, const nlohmann::json& body);
  Result<nlohmann::json> run_aggregation_query(const OptionalCaller& caller,
                                                   const fs::DatabaseId& db,
                                                   const fs::ResourcePath& parent,
                                                   const nlohmann::json& body);
  Result<nlohmann::json> begin_transaction(const OptionalCaller& caller,
                                               const fs::DatabaseId& db,
                                               const nlohmann::json& body);
  Result<nlohmann::json> rollback(const OptionalCaller& caller, const fs::DatabaseId& db,
                                      const nlohmann::json& body);

  // Checks every write against the policy, then commits them atomically.
  Result<fs::CommitResult> apply_writes(const OptionalCaller& caller,
                                            const std::vector<fs::Write>& writes,
                                            const std::optional<fs::TransactionId>& transaction);

  fs::DocumentStore& store() { return *store_; }
  std::shared_ptr<const AccessPolicy> policy() const { return policy_(); }

 private:
  Result<std::optional<fs::TransactionId>> transaction_of(const nlohmann::json& body) const;
  Status check_writes(const AccessPolicy& policy, const OptionalCaller& caller,
                          const std::vector<fs::Write>& writes,
                          const std::optional<fs::TransactionId>& transaction);

  std::shared_ptr<fs::DocumentStore> store_;
  PolicyProvider policy_;
  std::string project_id_;
};

Status permission_denied(const AccessDecision& decision);

}  // namespace kelvari::firestore
