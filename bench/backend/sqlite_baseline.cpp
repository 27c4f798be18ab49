// Baseline for the backend's commit rate: raw SQLite WAL transactions of the same shape as a
// single-document set (one row upsert of a document-sized blob plus one change-log row), with
// the same durability setting as the document store (synchronous=FULL). Prints one JSON line.
//
//   kelvari_bench_sqlite_baseline <folder> [transactions] [payload bytes]
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

bool exec(sqlite3* db, const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &err) == SQLITE_OK) return true;
  std::fprintf(stderr, "sqlite: %s (%s)\n", err ? err : "?", sql);
  sqlite3_free(err);
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <folder> [transactions] [payload bytes]\n", argv[0]);
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  const int count = argc > 2 ? std::atoi(argv[2]) : 2000;
  const int payload = argc > 3 ? std::atoi(argv[3]) : 200;
  std::filesystem::create_directories(folder);
  const auto file = folder / "baseline.sqlite";
  std::filesystem::remove(file);

  sqlite3* db = nullptr;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) return 1;
  if (!exec(db, "PRAGMA journal_mode=WAL") || !exec(db, "PRAGMA synchronous=FULL") ||
      !exec(db, "CREATE TABLE docs(path TEXT PRIMARY KEY, body BLOB, update_time INTEGER)") ||
      !exec(db, "CREATE TABLE changes(seq INTEGER PRIMARY KEY, path TEXT, at INTEGER)"))
    return 1;

  sqlite3_stmt* upsert = nullptr;
  sqlite3_stmt* log = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO docs VALUES(?1, ?2, ?3) ON CONFLICT(path) DO UPDATE SET body=?2, update_time=?3",
                     -1, &upsert, nullptr);
  sqlite3_prepare_v2(db, "INSERT INTO changes(path, at) VALUES(?1, ?2)", -1, &log, nullptr);
  const std::string body(static_cast<size_t>(payload), 'x');

  std::vector<double> micros;
  micros.reserve(static_cast<size_t>(count));
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    const std::string path = "bench/doc" + std::to_string(i % 100);
    exec(db, "BEGIN IMMEDIATE");
    sqlite3_bind_text(upsert, 1, path.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_blob(upsert, 2, body.data(), static_cast<int>(body.size()), SQLITE_STATIC);
    sqlite3_bind_int64(upsert, 3, i);
    sqlite3_step(upsert);
    sqlite3_reset(upsert);
    sqlite3_bind_text(log, 1, path.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(log, 2, i);
    sqlite3_step(log);
    sqlite3_reset(log);
    if (!exec(db, "COMMIT")) return 1;
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  sqlite3_finalize(upsert);
  sqlite3_finalize(log);
  sqlite3_close(db);

  std::sort(micros.begin(), micros.end());
  std::printf("{\"transactions\":%d,\"payload\":%d,\"per_second\":%.1f,\"p50_us\":%.1f}\n", count, payload,
              count / seconds, micros[micros.size() / 2]);
  return 0;
}
