// Document engine benchmarks.
//   BM_StoreCommit       single-document set commits through DocumentStore (one writer)
//   BM_RawSqliteCommit   raw SQLite WAL transactions writing a row of the same size
//   BM_EqualityQuery     an equality query returning 50 of 1,000,000 documents
// Both commit benchmarks run with synchronous=FULL (argument 1, the store's default) and with
// synchronous=NORMAL (argument 0: no flush per commit; still survives a killed process, not a
// power cut), on the same folder. The 1,000,000-document
// database is built once into KELVARI_BENCH_DIR (default: the temp folder) and reused.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "firestore/query/query.h"
#include "store/value_codec.h"

namespace kelvari::fs {
namespace {

std::filesystem::path bench_dir() {
  const char* d = std::getenv("KELVARI_BENCH_DIR");
  auto p = std::filesystem::path(d ? d : std::filesystem::temp_directory_path().string()) / "kelvari-engine-bench";
  std::filesystem::create_directories(p);
  return p;
}

// A document like a user profile: a handful of short fields.
Map profile(int64_t i) {
  return {{"displayName", Value::string("Personne " + std::to_string(i))},
          {"email", Value::string("p" + std::to_string(i) + "@demo.kelvari.test")},
          {"isActive", Value::boolean(true)},
          {"role", Value::string("employee")},
          {"ruviRodos", Value::integer(i % 500)}};
}

void BM_StoreCommit(benchmark::State& state) {
  const auto file = bench_dir() / "commit.sqlite";
  for (auto ext : {"", "-wal", "-shm"}) std::filesystem::remove(file.string() + ext);
  auto store = DocumentStore::open(file, {.synchronous_full = state.range(0) == 1}).value();
  int64_t i = 0;
  for (auto _ : state) {
    Write w;
    w.path = ResourcePath({"orgs", "o1", "users", "u" + std::to_string(i % 100)});
    w.fields = profile(i++);
    if (!store->commit({w})) state.SkipWithError("commit failed");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StoreCommit)->Arg(1)->Arg(0)->UseRealTime()->MinTime(3);

void BM_RawSqliteCommit(benchmark::State& state) {
  const auto file = bench_dir() / "raw.sqlite";
  for (auto ext : {"", "-wal", "-shm"}) std::filesystem::remove(file.string() + ext);
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  const std::string setup = std::string("PRAGMA journal_mode=WAL; PRAGMA synchronous=") +
                            (state.range(0) == 1 ? "FULL" : "NORMAL") +
                            "; CREATE TABLE docs(path TEXT PRIMARY KEY, body BLOB, update_us INTEGER) WITHOUT ROWID;";
  sqlite3_exec(db, setup.c_str(), nullptr, nullptr, nullptr);
  sqlite3_stmt* upsert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO docs VALUES(?1, ?2, ?3) ON CONFLICT(path) DO UPDATE SET body=?2, update_us=?3", -1,
                     &upsert, nullptr);
  int64_t i = 0;
  for (auto _ : state) {
    const std::string path = "orgs/o1/users/u" + std::to_string(i % 100);
    const std::string body = encode_fields(profile(i));  // the same bytes the store writes
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_bind_text(upsert, 1, path.data(), static_cast<int>(path.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(upsert, 2, body.data(), static_cast<int>(body.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(upsert, 3, i++);
    if (sqlite3_step(upsert) != SQLITE_DONE) state.SkipWithError("insert failed");
    sqlite3_reset(upsert);
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) state.SkipWithError("commit failed");
  }
  sqlite3_finalize(upsert);
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RawSqliteCommit)->Arg(1)->Arg(0)->UseRealTime()->MinTime(3);

constexpr int64_t kDocuments = 1'000'000;
constexpr int64_t kGroups = kDocuments / 50;  // every group value is held by exactly 50 documents

std::unique_ptr<DocumentStore> big_store() {
  const auto file = bench_dir() / "million.sqlite";
  auto store = DocumentStore::open(file, {.synchronous_full = false}).value();
  const auto marker = store->get(ResourcePath({"meta", "loaded"})).value();
  if (marker.document) return store;
  constexpr int64_t kBatch = 5000;
  for (int64_t start = 0; start < kDocuments; start += kBatch) {
    std::vector<Write> writes;
    writes.reserve(kBatch);
    for (int64_t i = start; i < start + kBatch; ++i) {
      Write w;
      w.path = ResourcePath({"people", "p" + std::to_string(i)});
      w.fields = profile(i);
      w.fields["group"] = Value::integer(i % kGroups);
      writes.push_back(std::move(w));
    }
    if (!store->commit(writes)) std::abort();
  }
  Write done;
  done.path = ResourcePath({"meta", "loaded"});
  (void)store->commit({done});
  return store;
}

void BM_EqualityQuery(benchmark::State& state) {
  auto store = big_store();
  Query q;
  q.collection_id = "people";
  int64_t g = 0;
  size_t results = 0;
  for (auto _ : state) {
    q.where = Filter::compare(FieldPath({"group"}), FieldOp::equal, Value::integer(g++ % kGroups));
    auto r = run_query(*store, q);
    if (!r) state.SkipWithError("query failed");
    results = r->documents.size();
    benchmark::DoNotOptimize(r);
  }
  state.counters["results"] = static_cast<double>(results);
}
BENCHMARK(BM_EqualityQuery)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// The same query with an order on another field and a limit: the candidates are sorted in memory.
void BM_EqualityQueryOrderedLimit(benchmark::State& state) {
  auto store = big_store();
  Query q;
  q.collection_id = "people";
  q.order_by = {{FieldPath({"ruviRodos"}), true}};
  q.limit = 10;
  int64_t g = 0;
  for (auto _ : state) {
    q.where = Filter::compare(FieldPath({"group"}), FieldOp::equal, Value::integer(g++ % kGroups));
    auto r = run_query(*store, q);
    if (!r) state.SkipWithError("query failed");
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_EqualityQueryOrderedLimit)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

}  // namespace
}  // namespace kelvari::fs

BENCHMARK_MAIN();
