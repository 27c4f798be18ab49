#include "sqlite.h"

namespace kelvari::fs::sql {

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) != SQLITE_OK) stmt_ = nullptr;
}

Statement& Statement::operator=(Statement&& o) noexcept {
  if (this != &o) {
    sqlite3_finalize(stmt_);
    stmt_ = o.stmt_;
    db_ = o.db_;
    o.stmt_ = nullptr;
  }
  return *this;
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

Statement& Statement::bind(int index, int64_t v) {
  sqlite3_bind_int64(stmt_, index, v);
  return *this;
}

Statement& Statement::bind(int index, std::string_view text) {
  sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  return *this;
}

Statement& Statement::bind_blob(int index, std::string_view blob) {
  // A zero-length blob must still be a blob, not NULL.
  sqlite3_bind_blob(stmt_, index, blob.empty() ? "" : blob.data(), static_cast<int>(blob.size()), SQLITE_TRANSIENT);
  return *this;
}

Result<bool> Statement::step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return Status{rc == SQLITE_CORRUPT || rc == SQLITE_NOTADB ? StatusCode::data_loss : StatusCode::internal,
               std::string("Storage error: ") + sqlite3_errmsg(db_)};
}

Status Statement::run() {
  while (true) {
    auto r = step();
    if (!r) return r.error();
    if (!*r) return Status::OK();
  }
}

void Statement::reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

std::string Statement::column_text(int i) const {
  const auto* p = sqlite3_column_text(stmt_, i);
  return p ? std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(sqlite3_column_bytes(stmt_, i))) : std::string();
}

std::string_view Statement::column_blob_view(int i) const {
  const void* p = sqlite3_column_blob(stmt_, i);
  return p ? std::string_view(static_cast<const char*>(p), static_cast<size_t>(sqlite3_column_bytes(stmt_, i)))
           : std::string_view();
}

std::string Statement::column_blob(int i) const { return std::string(column_blob_view(i)); }

Result<Connection> Connection::open(const std::filesystem::path& file) {
  Connection c;
  const int rc = sqlite3_open_v2(file.c_str(), &c.db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                 nullptr);
  if (rc != SQLITE_OK) {
    Status e{StatusCode::internal, "Cannot open " + file.string() + ": " + (c.db_ ? sqlite3_errmsg(c.db_) : "out of memory")};
    return e;
  }
  sqlite3_extended_result_codes(c.db_, 0);
  return c;
}

Connection& Connection::operator=(Connection&& o) noexcept {
  if (this != &o) {
    sqlite3_close_v2(db_);
    db_ = o.db_;
    o.db_ = nullptr;
  }
  return *this;
}

Connection::~Connection() { sqlite3_close_v2(db_); }

Status Connection::last_error(std::string_view what) const {
  const int rc = sqlite3_errcode(db_);
  return Status{rc == SQLITE_CORRUPT || rc == SQLITE_NOTADB ? StatusCode::data_loss : StatusCode::internal,
               std::string(what) + ": " + sqlite3_errmsg(db_)};
}

Status Connection::exec(std::string_view sql) {
  std::string s(sql);
  char* msg = nullptr;
  if (sqlite3_exec(db_, s.c_str(), nullptr, nullptr, &msg) != SQLITE_OK) {
    Status e = last_error("Storage error");
    sqlite3_free(msg);
    return e;
  }
  return Status::OK();
}

Result<Statement> Connection::prepare(std::string_view sql) {
  Statement s(db_, sql);
  if (!s.valid()) return last_error("Cannot prepare statement");
  return s;
}

}  // namespace kelvari::fs::sql
