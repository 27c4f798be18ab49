#pragma once
// Minimal RAII wrapper over SQLite: a connection and prepared statements with bound
// parameters (no SQL is ever built from data).

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.h"

namespace kelvari::fs::sql {

class Statement {
 public:
  Statement() = default;
  Statement(sqlite3* db, std::string_view sql);
  Statement(Statement&& o) noexcept : stmt_(o.stmt_), db_(o.db_) { o.stmt_ = nullptr; }
  Statement& operator=(Statement&& o) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  bool valid() const { return stmt_ != nullptr; }
  // Binds are 1-based, as in SQLite.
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
  sqlite3_stmt* stmt_ = nullptr;
  sqlite3* db_ = nullptr;
};

class Connection {
 public:
  static Result<Connection> open(const std::filesystem::path& file);
  Connection() = default;
  Connection(Connection&& o) noexcept : db_(o.db_) { o.db_ = nullptr; }
  Connection& operator=(Connection&& o) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  sqlite3* handle() const { return db_; }
  // For fixed statements without parameters (schema, pragmas, BEGIN/COMMIT).
  Status exec(std::string_view sql);
  Result<Statement> prepare(std::string_view sql);
  Status last_error(std::string_view what) const;

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace kelvari::fs::sql
