// Live fan-out on the server: the CPU time from a commit to the last Listen stream's answer,
// per target the commit touches, with and without 10,000 other targets open that it cannot
// touch. Each stream writes its answers as JSON text into memory (what the wire would carry).
//   build/kelvari_bench_fanout [--benchmark_repetitions=N ...]
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "firestore/document_service.h"
#include "firestore/listen_hub.h"
#include "firestore/listen_stream.h"

namespace kelvari::firestore {
namespace {

using nlohmann::json;

const fs::DatabaseId kDb{"bench-kv", "(default)"};

std::string name(const std::string& path) { return kDb.documents_root() + "/" + path; }

class AllowAll final : public AccessPolicy {
 public:
  AccessDecision may_read(const OptionalCaller&, const fs::ResourcePath&, const fs::Document*) const override {
    return AccessDecision::allow();
  }
  AccessDecision may_write(const OptionalCaller&, const fs::ResourcePath&, const fs::Document*,
                           const fs::Document*) const override {
    return AccessDecision::allow();
  }
  AccessDecision may_query(const OptionalCaller&, const fs::Query&) const override { return AccessDecision::allow(); }
  bool needs_document_content() const override { return false; }
};

class TextSender : public webchannel::StreamSender {
 public:
  void send(const json& message) override { bytes += message.dump().size(); }
  void fail(int, std::string_view, std::string_view) override {}
  bool finished() const override { return false; }
  std::size_t bytes = 0;
};

auth::Caller caller() {
  const double now = static_cast<double>(
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
  return {"u-bench", "", json{{"exp", now + 36000}, {"orgId", "o1"}}, "o1"};
}

json query_target(int id, int at_least) {
  json filter = {{"fieldFilter",
                  {{"field", {{"fieldPath", "n"}}},
                   {"op", "GREATER_THAN_OR_EQUAL"},
                   {"value", {{"integerValue", std::to_string(at_least)}}}}}};
  json structured = {{"from", json::array({{{"collectionId", "rooms"}}})}, {"where", filter}};
  return {{"addTarget", {{"targetId", id}, {"query", {{"parent", name("orgs/o1")}, {"structuredQuery", structured}}}}}};
}

json doc_target(int id, const std::string& path) {
  return {{"addTarget", {{"targetId", id}, {"documents", {{"documents", json::array({name("orgs/o1/" + path)})}}}}}};
}

json set_n(const std::string& path, int n) {
  return {{"update", {{"name", name("orgs/o1/" + path)}, {"fields", {{"n", {{"integerValue", std::to_string(n)}}}}}}}};
}

// A store with `streams` Listen streams holding `per_stream` targets the benchmark's commits
// touch (queries over "rooms") and `idle` targets in all that they cannot touch (one document
// each, elsewhere).
struct FanOut {
  FanOut(int streams, int per_stream, int idle) {
    std::random_device rd;
    dir = std::filesystem::temp_directory_path() / ("kelvari-bench-fanout-" + std::to_string(rd()));
    std::filesystem::create_directories(dir);
    fs::StoreOptions options;
    options.synchronous_full = false;  // the flush is not what is measured here
    store = std::shared_ptr<fs::DocumentStore>(fs::DocumentStore::open(dir / "firestore.sqlite", options).value());
    service = std::make_unique<DocumentService>(store, [] { return std::make_shared<AllowAll>(); }, "bench-kv");
    hub = std::make_unique<ListenHub>(*store);
    commit({set_n("rooms/a", 100)});
    int next_idle = 0;
    for (int s = 0; s < streams; ++s) {
      senders.push_back(std::make_shared<TextSender>());
      // The wire caps targets per stream and per account; here they are opened on purpose.
      const ListenLimits unlimited{.targets_per_stream = 1'000'000, .targets_per_caller = 1'000'000,
                                   .documents_per_target = 100};
      listeners.push_back(
          std::make_shared<ListenStream>(*service, *hub, caller(), kDb, senders.back(), CredentialCheck{}, nullptr, unlimited));
      for (int t = 0; t < per_stream; ++t) listeners.back()->on_message(query_target(t + 1, t));
      for (int i = 0; i < idle / streams; ++i, ++next_idle) {
        listeners.back()->on_message(doc_target(1000 + i, "idle/d" + std::to_string(next_idle)));
      }
    }
  }
  ~FanOut() {
    for (auto& listener : listeners) listener->on_close();
    hub.reset();
    service.reset();
    store.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  void commit(const std::vector<json>& writes) {
    auto result = service->commit(caller(), kDb, {{"writes", json(writes)}});
    if (!result) throw std::runtime_error(result.error().message());
  }

  std::filesystem::path dir;
  std::shared_ptr<fs::DocumentStore> store;
  std::unique_ptr<DocumentService> service;
  std::unique_ptr<ListenHub> hub;
  std::vector<std::shared_ptr<TextSender>> senders;
  std::vector<std::shared_ptr<ListenStream>> listeners;
};

// Arguments: streams, touched targets per stream, idle targets in all.
void BM_FanOut(benchmark::State& state) {
  const int streams = static_cast<int>(state.range(0));
  const int per_stream = static_cast<int>(state.range(1));
  const int idle = static_cast<int>(state.range(2));
  FanOut fan(streams, per_stream, idle);
  fan.store->wait_for_notifications();
  // Every idle target holds its own document key, the touched ones share one collection key.
  if (fan.hub->key_count() != static_cast<std::size_t>(idle + (per_stream > 0 ? 1 : 0))) {
    state.SkipWithError("not every target was opened");
    return;
  }
  int n = 100;
  double total = 0;
  for (auto _ : state) {
    fan.commit({set_n("rooms/a", ++n)});
    // From the commit's return to the last stream's answer: the notification thread's work.
    const auto started = std::chrono::steady_clock::now();
    fan.store->wait_for_notifications();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    state.SetIterationTime(seconds);
    total += seconds;
  }
  const double touched = static_cast<double>(streams) * per_stream;
  state.counters["targets_touched"] = touched;
  state.counters["per_target_us"] = total / (static_cast<double>(state.iterations()) * touched) * 1e6;
}
BENCHMARK(BM_FanOut)->Args({10, 10, 0})->Args({10, 10, 10000})->Args({1, 1, 0})->Args({1, 1, 10000})
    ->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kelvari::firestore

BENCHMARK_MAIN();
