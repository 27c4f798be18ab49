/*
 * Serves document requests by parsing the JSON body, asking the access policy, and calling the
 * store or the query engine. Reads fetch first and then judge the documents found; queries are
 * also judged before they run. Writes go through apply_writes, which has check_writes simulate the
 * batch on the current state and then commits. Where the policy needs document content, check and
 * commit share one transaction, so a conflicting change aborts the commit instead of slipping in
 * between. A request that consults the policy fetches it once and uses that one throughout.
 */
#include "firestore/document_service.h"

#include <map>
#include <set>

#include "core/base64.h"
#include "core/document_json.h"
#include "core/value_json.h"
#include "firestore/query/query.h"
#include "store/apply_write.h"

namespace kelvari::firestore {
namespace {

using nlohmann::json;

// Internal transactions guarding a check-then-commit are retried this often when a concurrent
// commit touched the same documents.
constexpr int kCommitAttempts = 5;

Status bad_request(std::string message) { return invalid_argument(std::move(message)); }

std::string read_time_text(fs::Timestamp t) { return fs::format_rfc3339(t); }

}  // namespace

// An empty refusal message is replaced by the default, so that the client still gets a reason.
Status permission_denied(const AccessDecision& decision) {
  return {StatusCode::permission_denied,
          decision.message.empty() ? "Missing or insufficient permissions." : decision.message};
}

DocumentService::DocumentService(std::shared_ptr<fs::DocumentStore> store, PolicyProvider policy,
                                 std::string project_id)
    : store_(std::move(store)), policy_(std::move(policy)), project_id_(std::move(project_id)) {}

Result<fs::DatabaseId> DocumentService::database(std::string_view project,
                                                     std::string_view database) const {
  if (project != project_id_) {
    return Status{StatusCode::not_found,
                     "Project '" + std::string(project) + "' is not served here (this server serves '" +
                         project_id_ + "')."};
  }
  if (database.empty()) return bad_request("Missing database id.");
  // One store holds one database: another name would silently share its documents.
  if (database != "(default)") {
    return Status{StatusCode::not_found,
                     "Database '" + std::string(database) + "' does not exist; only (default) is served."};
  }
  return fs::DatabaseId{std::string(project), std::string(database)};
}

// For "projects/p/databases/(default)", rest is "p/databases/(default)", split is 1 and db starts
// at 1 + 11 = 12, giving "(default)". The two pieces then go through database, which checks them
// against what is served.
Result<fs::DatabaseId> DocumentService::database_from_root(std::string_view root) const {
  // projects/{p}/databases/{d}
  constexpr std::string_view kProjects = "projects/";
  constexpr std::string_view kDatabases = "/databases/";
  if (root.substr(0, kProjects.size()) != kProjects) {
    return bad_request("Malformed database name '" + std::string(root) + "'.");
  }
  const auto rest = root.substr(kProjects.size());
  const auto split = rest.find(kDatabases);
  // A split of 0 means an empty project id, as in "projects//databases/x".
  if (split == std::string_view::npos || split == 0) {
    return bad_request("Malformed database name '" + std::string(root) + "'.");
  }
  const auto db = rest.substr(split + kDatabases.size());
  // A slash means the name goes on past the database, as in
  // "projects/p/databases/(default)/documents".
  if (db.empty() || db.find('/') != std::string_view::npos) {
    return bad_request("Malformed database name '" + std::string(root) + "'.");
  }
  return database(rest.substr(0, split), db);
}

// Has three outcomes: an error for a malformed field, a successful result holding nullopt when the
// field is absent or null, and one holding the id. Callers therefore test the result first and the
// optional inside it second.
Result<std::optional<fs::TransactionId>> DocumentService::transaction_of(
    const json& body) const {
  auto it = body.find("transaction");
  if (it == body.end() || it->is_null()) return std::optional<fs::TransactionId>();
  if (!it->is_string()) return bad_request("transaction must be a base64 string.");
  auto raw = base64_decode(it->get<std::string>());
  if (!raw || raw->empty()) return bad_request("transaction is not valid base64.");
  return std::optional<fs::TransactionId>(*raw);
}

Result<json> DocumentService::batch_get(const OptionalCaller& caller, const fs::DatabaseId& db,
                                            const json& body) {
  if (!body.is_object()) return bad_request("The request body must be a JSON object.");
  auto docs = body.find("documents");
  if (docs == body.end() || !docs->is_array()) return bad_request("documents must be an array of names.");
  // Names are parsed before the transaction begins, so a malformed name fails the request without
  // opening one.
  std::vector<fs::ResourcePath> paths;
  for (const auto& name : *docs) {
    if (!name.is_string()) return bad_request("documents must be an array of names.");
    auto path = fs::parse_name_in(name.get<std::string>(), db);
    if (!path) return path.error();
    if (!path->is_document()) return bad_request("'" + name.get<std::string>() + "' is not a document name.");
    paths.push_back(std::move(path).value());
  }

  auto txn = transaction_of(body);
  if (!txn) return txn.error();
  std::optional<fs::TransactionId> transaction = *txn;
  std::optional<std::string> new_transaction;
  if (body.contains("newTransaction")) {
    if (transaction) return bad_request("transaction and newTransaction are exclusive.");
    const auto& opts = body["newTransaction"];
    // The presence of the readOnly key selects the mode; its content is not looked at. So
    // {"readOnly":{}} is read-only and {} is read-write.
    const bool read_only = opts.is_object() && opts.contains("readOnly");
    auto begun = store_->begin_transaction(read_only ? fs::TransactionMode::read_only
                                                     : fs::TransactionMode::read_write);
    if (!begun) return begun.error();
    transaction = *begun;
    new_transaction = *begun;
  }

  auto result = store_->batch_get(paths, fs::ReadOptions{transaction});
  if (!result) return result.error();
  const auto policy = policy_();
  json out = json::array();
  const std::string read_time = read_time_text(result->read_time);
  for (const auto& [path, doc] : result->documents) {
    // Missing documents go to the policy too, as nullptr, so a refusal also hides their absence.
    // One refusal fails the whole request.
    auto decision = policy->may_read(caller, path, doc ? &*doc : nullptr);
    if (!decision.allowed) return permission_denied(decision);
    json entry;
    if (doc) {
      entry["found"] = fs::document_to_json(*doc, db);
    } else {
      entry["missing"] = fs::full_name(db, path);
    }
    entry["readTime"] = read_time;
    out.push_back(std::move(entry));
  }
  // The new transaction's id goes in front of the documents, in an entry of its own, so a client
  // reading in order has it first.
  if (new_transaction) {
    json first = {{"transaction", base64_encode(*new_transaction)}, {"readTime", read_time}};
    out.insert(out.begin(), std::move(first));
  }
  return out;
}

// Runs the batch in memory without changing the store, and stops at the first refusal. With a
// transaction the documents are read inside it, which ties the verdict to the state the commit
// will be checked against.
Status DocumentService::check_writes(const AccessPolicy& policy, const OptionalCaller& caller,
                                         const std::vector<fs::Write>& writes,
                                         const std::optional<fs::TransactionId>& transaction) {
  // No content is needed, so the read is skipped and the policy gets nullptr for the documents;
  // here that does not mean a create or a delete.
  if (!policy.needs_document_content()) {
    for (const auto& w : writes) {
      auto decision = w.kind == fs::Write::Kind::verify
                          ? policy.may_read(caller, w.path, nullptr)
                          : policy.may_write(caller, w.path, nullptr, nullptr);
      if (!decision.allowed) return permission_denied(decision);
    }
    return Status::OK();
  }
  // Judge each write on the state the previous writes of the batch leave.
  std::vector<fs::ResourcePath> paths;
  // Reads a path once even if several writes touch it: writes to a, b and a again read a and b.
  std::set<fs::ResourcePath> seen;
  for (const auto& w : writes) {
    if (seen.insert(w.path).second) paths.push_back(w.path);
  }
  auto read = store_->batch_get(paths, fs::ReadOptions{transaction});
  if (!read) return read.error();
  std::map<fs::ResourcePath, std::optional<fs::Document>> state;
  for (auto& [path, doc] : read->documents) state[path] = std::move(doc);
  // One time serves the whole batch, so the server timestamps of its writes agree with one
  // another.
  const auto now = fs::now_timestamp();
  for (const auto& w : writes) {
    auto& current = state[w.path];
    if (w.kind == fs::Write::Kind::verify) {
      auto decision = policy.may_read(caller, w.path, current ? &*current : nullptr);
      if (!decision.allowed) return permission_denied(decision);
      continue;
    }
    auto applied = fs::apply_write(current, w, now);
    if (!applied) {
      // The commit would fail the same way; only say so to callers who may see the document.
      auto decision = policy.may_read(caller, w.path, current ? &*current : nullptr);
      if (!decision.allowed) return permission_denied(decision);
      return applied.error();
    }
    auto& after = applied->after;
    auto decision = policy.may_write(caller, w.path, current ? &*current : nullptr,
                                     after ? &*after : nullptr);
    if (!decision.allowed) return permission_denied(decision);
    // A write creating a document followed by one deleting it is judged first as a create, with
    // before as nullptr, then as a delete of the document just created.
    current = std::move(after);
  }
  return Status::OK();
}

Result<fs::CommitResult> DocumentService::apply_writes(
    const OptionalCaller& caller, const std::vector<fs::Write>& writes,
    const std::optional<fs::TransactionId>& transaction) {
  const auto policy = policy_();
  // With the caller's own transaction, reads and commit are already tied together; with no need
  // for content there is nothing to read. One pass is enough in both cases. An abort goes back to
  // the client, whose own reads belong to that transaction and would have to be repeated.
  if (!policy->needs_document_content() || transaction) {
    auto checked = check_writes(*policy, caller, writes, transaction);
    if (!checked) {
      // A failed check ends the caller's transaction; the rollback's result is dropped because the
      // check's error is what the caller needs to know.
      if (transaction) (void)store_->rollback(*transaction);
      return checked;
    }
    return store_->commit(writes, transaction);
  }
  // The documents judged must be the ones the commit replaces: read them inside a transaction
  // so that a concurrent change aborts the commit, and try again.
  for (int attempt = 1;; ++attempt) {
    auto txn = store_->begin_transaction();
    if (!txn) return txn.error();
    auto checked = check_writes(*policy, caller, writes, *txn);
    if (!checked) {
      (void)store_->rollback(*txn);
      return checked;
    }
    auto result = store_->commit(writes, *txn);
    // Only an aborted commit is tried again, with a new transaction and a new check; success and
    // other errors return at once. A fifth aborted attempt returns its error.
    if (result || result.error().code() != StatusCode::aborted || attempt >= kCommitAttempts) {
      return result;
    }
  }
}

Result<json> DocumentService::commit(const OptionalCaller& caller, const fs::DatabaseId& db,
                                         const json& body) {
  if (!body.is_object()) return bad_request("The request body must be a JSON object.");
  // A missing writes field means an empty batch, so a commit can end a transaction that only read.
  json writes_json = body.contains("writes") ? body["writes"] : json::array();
  auto writes = fs::writes_from_json(writes_json, db);
  if (!writes) return writes.error();
  auto txn = transaction_of(body);
  if (!txn) return txn.error();
  auto result = apply_writes(caller, *writes, *txn);
  if (!result) return result.error();
  return fs::commit_result_to_json(*result);
}

Result<json> DocumentService::run_query(const OptionalCaller& caller, const fs::DatabaseId& db,
                                            const fs::ResourcePath& parent, const json& body) {
  if (!body.is_object() || !body.contains("structuredQuery")) {
    return bad_request("runQuery needs a structuredQuery.");
  }
  auto query = fs::query_from_json(body["structuredQuery"], parent, db);
  if (!query) return query.error();
  const auto policy = policy_();
  // Judged before the query runs, so a refused one reads nothing from the store. The documents
  // found are judged one by one below.
  if (auto decision = policy->may_query(caller, *query); !decision.allowed) {
    return permission_denied(decision);
  }
  auto txn = transaction_of(body);
  if (!txn) return txn.error();
  auto result = fs::run_query(*store_, *query, fs::ReadOptions{*txn});
  if (!result) return result.error();
  json out = json::array();
  const std::string read_time = read_time_text(result->read_time);
  for (const auto& doc : result->documents) {
    // One document the caller may not read fails the whole query; it is not filtered out.
    if (auto decision = policy->may_read(caller, doc.path, &doc); !decision.allowed) {
      return permission_denied(decision);
    }
    out.push_back({{"document", fs::document_to_json(doc, db)}, {"readTime", read_time}});
  }
  // An empty result still carries the read time, in an entry without a document.
  if (out.empty()) out.push_back({{"readTime", read_time}});
  return out;
}

Result<json> DocumentService::run_aggregation_query(const OptionalCaller& caller,
                                                        const fs::DatabaseId& db,
                                                        const fs::ResourcePath& parent,
                                                        const json& body) {
  if (!body.is_object() || !body.contains("structuredAggregationQuery")) {
    return bad_request("runAggregationQuery needs a structuredAggregationQuery.");
  }
  auto parsed = fs::aggregation_query_from_json(body["structuredAggregationQuery"], parent, db);
  if (!parsed) return parsed.error();
  const auto& [query, aggregations] = *parsed;
  const auto policy = policy_();
  // The answer carries no documents to pass to may_read, so may_query alone decides.
  if (auto decision = policy->may_query(caller, query); !decision.allowed) {
    return permission_denied(decision);
  }
  auto txn = transaction_of(body);
  if (!txn) return txn.error();
  auto result = fs::run_aggregation(*store_, query, aggregations, fs::ReadOptions{*txn});
  if (!result) return result.error();
  json fields = json::object();
  for (const auto& [alias, value] : result->values) fields[alias] = fs::value_to_json(value);
  return json::array(
      {{{"result", {{"aggregateFields", fields}}}, {"readTime", read_time_text(result->read_time)}}});
}

Result<json> DocumentService::begin_transaction(const OptionalCaller& caller,
                                                    const fs::DatabaseId&, const json& body) {
  // A transaction needs a caller with a token; without one the request is refused before the store
  // is touched.
  if (!caller) {
    return permission_denied(AccessDecision::deny());
  }
  const bool read_only =
      body.is_object() && body.contains("options") && body["options"].is_object() &&
      body["options"].contains("readOnly");
  auto txn = store_->begin_transaction(read_only ? fs::TransactionMode::read_only
                                                 : fs::TransactionMode::read_write);
  if (!txn) return txn.error();
  return json{{"transaction", base64_encode(*txn)}};
}

Result<json> DocumentService::rollback(const OptionalCaller&, const fs::DatabaseId&,
                                           const json& body) {
  auto txn = transaction_of(body);
  if (!txn) return txn.error();
  // transaction_of accepts an absent field, but there is nothing to roll back without an id, so
  // the empty optional is refused.
  if (!*txn) return bad_request("rollback needs a transaction.");
  auto done = store_->rollback(**txn);
  if (!done) return done;
  return json::object();
}

}  // namespace kelvari::firestore
