#include "store/sqlite.h"

#include <sys/stat.h>

namespace kelvari::sql {
namespace {

StatusCode code_of(int rc) {
  return rc == SQLITE_CORRUPT || rc == SQLITE_NOTADB ? StatusCode::data_loss : StatusCode::internal;
}

}  // namespace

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
  return Status{code_of(rc), std::string("Storage error: ") + sqlite3_errmsg(db_)};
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

Result<Connection> Connection::open(const std::filesystem::path& file, const ConnectionOptions& options) {
  Connection c;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE |
                    (options.serialized ? SQLITE_OPEN_FULLMUTEX : SQLITE_OPEN_NOMUTEX);
  if (sqlite3_open_v2(file.c_str(), &c.db_, flags, nullptr) != SQLITE_OK)
    return Status{StatusCode::internal,
                  "Cannot open " + file.string() + ": " + (c.db_ ? sqlite3_errmsg(c.db_) : "out of memory")};
  sqlite3_extended_result_codes(c.db_, 0);
  // Best effort, as the data folder around it is already owner-only.
  if (options.owner_only) (void)::chmod(file.c_str(), 0600);
  sqlite3_busy_timeout(c.db_, 5000);
  {
    // journal_mode answers with the mode in force: anything but "wal" means no write-ahead log.
    auto mode = c.prepare("PRAGMA journal_mode=WAL");
    if (!mode) return mode.error();
    auto row = mode->step();
    if (!row) return row.error();
    if (!*row || mode->column_text(0) != "wal")
      return Status{StatusCode::internal, "Cannot switch " + file.string() + " to write-ahead logging"};
  }
  std::string pragmas = std::string("PRAGMA synchronous=") + (options.synchronous_full ? "FULL" : "NORMAL") + ";";
  if (options.foreign_keys) pragmas += " PRAGMA foreign_keys=ON;";
  if (options.cache_kib > 0) pragmas += " PRAGMA cache_size=-" + std::to_string(options.cache_kib) + ";";
  if (options.temp_store_in_memory) pragmas += " PRAGMA temp_store=MEMORY;";
  if (auto done = c.exec(pragmas); !done) return done.with_context("Cannot configure " + file.string());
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
  return Status{code_of(sqlite3_errcode(db_)), std::string(what) + ": " + sqlite3_errmsg(db_)};
}

Status Connection::exec(std::string_view sql) {
  std::string text(sql);
  char* message = nullptr;
  if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    Status failed{code_of(sqlite3_errcode(db_)),
                  std::string("Storage error: ") + (message ? message : sqlite3_errmsg(db_))};
    sqlite3_free(message);
    return failed;
  }
  return Status::OK();
}

Result<Statement> Connection::prepare(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK)
    return last_error("Cannot prepare statement");
  return Statement(stmt, db_);
}

}  // namespace kelvari::sql
