#pragma once
// The admin interface: how server logic reads and writes documents. It bypasses the rules
// (server logic is trusted), and it is the only way backend/logic/ touches data.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/document.h"
#include "core/result.h"
#include "firestore/query/query.h"
#include "functions/clock.h"
#include "store/document_store.h"

namespace kelvari::functions {

// Field updates for Admin::update: server-format field path → value (absent value = delete).
struct FieldUpdate {
  std::string field;
  std::optional<fs::Value> value;  // nullopt deletes the field
};

// Reads and buffered writes of one transaction; see Admin::transaction.
class Transaction {
 public:
  fs::Result<std::optional<fs::Document>> get(std::string_view path);
  fs::Result<std::vector<fs::Document>> query(const fs::Query& query);
  void set(std::string_view path, fs::Map fields);
  void create(std::string_view path, fs::Map fields);  // fails the commit if it exists
  void update(std::string_view path, std::vector<FieldUpdate> updates);  // must exist
  void remove(std::string_view path);
  // Writes the server time into `field` of `path` when the transaction commits.
  void server_timestamp(std::string_view path, std::string_view field);

 private:
  friend class Admin;
  Transaction(fs::DocumentStore& store, fs::TransactionId id) : store_(store), id_(std::move(id)) {}
  fs::DocumentStore& store_;
  fs::TransactionId id_;
  std::vector<fs::Write> writes_;
  std::optional<fs::Error> error_;  // a bad path given to a write
};

class Admin {
 public:
  Admin(std::shared_ptr<fs::DocumentStore> store, const Clock& clock) : store_(std::move(store)), clock_(clock) {}

  fs::Result<std::optional<fs::Document>> get(std::string_view path);
  fs::Result<std::vector<fs::Document>> query(const fs::Query& query);
  // Documents of a collection ("orgs/o1/users"), optionally with one equality filter.
  fs::Result<std::vector<fs::Document>> list(std::string_view collection_path,
                                             std::optional<std::pair<std::string, fs::Value>> where_equal = {});

  // Single writes (each its own commit).
  fs::Status set(std::string_view path, fs::Map fields);
  // Creates the document; ALREADY_EXISTS when it exists (idempotent handlers treat that as done).
  fs::Status create(std::string_view path, fs::Map fields);
  // Changes only the listed fields; NOT_FOUND when the document is missing.
  fs::Status update(std::string_view path, std::vector<FieldUpdate> updates);
  fs::Status remove(std::string_view path);
  // Several writes atomically.
  fs::Result<fs::CommitResult> commit(const std::vector<fs::Write>& writes);

  // Runs `body` in a read-write transaction: its reads are checked at commit, and the whole
  // body runs again (up to `attempts` times) when another commit changed what it read. `body`
  // returns an error to give up without writing.
  fs::Status transaction(const std::function<fs::Status(Transaction&)>& body, int attempts = 5);

  // The server logic's notion of now (the runtime's clock, movable in tests).
  fs::Timestamp server_time() const { return clock_.now(); }

  fs::DocumentStore& store() { return *store_; }

  // Write builders, for commit().
  static fs::Result<fs::Write> set_write(std::string_view path, fs::Map fields);
  static fs::Result<fs::Write> update_write(std::string_view path, std::vector<FieldUpdate> updates);
  static fs::Result<fs::Write> delete_write(std::string_view path);

 private:
  std::shared_ptr<fs::DocumentStore> store_;
  const Clock& clock_;
};

// Small helpers for building field maps.
fs::Value str(std::string s);
fs::Value num(std::int64_t i);
fs::Value flag(bool b);
fs::Value time_value(fs::Timestamp t);
// The string at `field` of a document, or "" when absent or not a string.
std::string string_field(const fs::Map& fields, std::string_view field);

}  // namespace kelvari::functions
