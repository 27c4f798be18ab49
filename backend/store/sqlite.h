#pragma once
// The one way this backend talks to SQLite: a connection opened with the PRAGMAs of a durable
// store (write-ahead log, synchronous commits, a busy timeout) and prepared statements with
// bound parameters (no SQL is ever built from data). The document, account and object stores
// all open theirs here. A statement that does not prepare is an error, never a silent no-op.

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.h"

namespace kelvari::sql {

class Statement {
 public:
  Statement() = default;
  Statement(Statement&& o) noexcept : stmt_(o.stmt_), db_(o.db_) { o.stmt_ = nullptr; }
  Statement& operator=(Statement&& o) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  // Binds are 1-based, as in SQLite; an unbound parameter is NULL.
  Statement& bind(int index, int64_t v);
  Statement& bind(int index, std::string_view text);
  Statement& bind_blob(int index, std::string_view blob);
  // SQLITE_ROW → true, SQLITE_DONE → false, anything else → error.
  Result<bool> step();
  Status run();  // step until done
  void reset();  // reset and clear bindings, ready for reuse

  int64_t column_int(int i) const { return sqlite3_column_int64(stmt_, i); }
  std::string column_text(int i) const;
  std::string column_blob(int i) const;
  std::string_view column_blob_view(int i) const;

 private:
  friend class Connection;
  Statement(sqlite3_stmt* stmt, sqlite3* db) : stmt_(stmt), db_(db) {}
  sqlite3_stmt* stmt_ = nullptr;
  sqlite3* db_ = nullptr;
};

// One use of a statement kept prepared for reuse: reset when the use begins, and again when it
// ends, so a half-read SELECT does not keep its read snapshot (and hide other processes'
// writes) until the next use.
class ScopedStatement {
 public:
  explicit ScopedStatement(Statement& statement) : statement_(statement) { statement_.reset(); }
  ~ScopedStatement() { statement_.reset(); }
  ScopedStatement(const ScopedStatement&) = delete;
  ScopedStatement& operator=(const ScopedStatement&) = delete;
  Statement& operator*() { return statement_; }
  Statement* operator->() { return &statement_; }

 private:
  Statement& statement_;
};

struct ConnectionOptions {
  // FULL: an acknowledged commit survives a power cut. NORMAL (with the write-ahead log): it
  // survives a crash of the program, and commits cost no fsync.
  bool synchronous_full = true;
  bool foreign_keys = false;
  // Password hashes and token digests: the file is made readable by its owner only.
  bool owner_only = false;
  // SQLite's own lock around every call; off only where the caller serialises all use.
  bool serialized = true;
  // Page cache in KiB (0: SQLite's default) and temporary tables in memory, for a store whose
  // queries sort and scan.
  std::int64_t cache_kib = 0;
  bool temp_store_in_memory = false;
};

class Connection {
 public:
  static Result<Connection> open(const std::filesystem::path& file, const ConnectionOptions& options = {});
  Connection() = default;
  Connection(Connection&& o) noexcept : db_(o.db_) { o.db_ = nullptr; }
  Connection& operator=(Connection&& o) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  // For fixed statements without parameters (schema, BEGIN/COMMIT).
  Status exec(std::string_view sql);
  Result<Statement> prepare(std::string_view sql);
  // Rows changed by the last INSERT, UPDATE or DELETE.
  int64_t changes() const { return sqlite3_changes64(db_); }
  // The connection's last error, `what` in front of SQLite's message.
  Status last_error(std::string_view what) const;

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace kelvari::sql
