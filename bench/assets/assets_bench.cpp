// Lookup and decode cost of the packed asset table of this build.
//   kelvari-bench-assets [benchmark flags]     run the benchmarks
//   kelvari-bench-assets --extract <folder>    write each distinct blob as <n>.br, for
//                                              timing the brotli command-line decoder on them

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "kelvari/shell/asset_resolver.h"
#include "kelvari/shell/packed_assets.h"

namespace {

using kelvari::shell::AssetEntry;
using kelvari::shell::packed_assets;

// Keys as separate strings, so lookups compare real bytes rather than identical pointers.
std::vector<std::string> all_keys() {
  std::vector<std::string> keys;
  for (const AssetEntry& e : packed_assets().entries()) keys.emplace_back(e.path);
  return keys;
}

// One entry per distinct blob (the first key that uses it).
std::vector<const AssetEntry*> distinct_blobs() {
  std::set<std::uint32_t> seen;
  std::vector<const AssetEntry*> out;
  for (const AssetEntry& e : packed_assets().entries())
    if (seen.insert(e.blob_offset).second) out.push_back(&e);
  return out;
}

void BM_LookupAllKeys(benchmark::State& state) {
  const auto keys = all_keys();
  const auto& table = packed_assets();
  for (auto _ : state)
    for (const std::string& key : keys) benchmark::DoNotOptimize(table.find(key));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * keys.size()));
}
BENCHMARK(BM_LookupAllKeys);

void decode_or_abort(const AssetEntry& entry) {
  auto bytes = kelvari::shell::decompress_asset(packed_assets(), entry);
  if (!bytes) {
    std::fprintf(stderr, "%s\n", bytes.error().c_str());
    std::abort();
  }
  benchmark::DoNotOptimize(bytes.value().data());
}

// Looks up and decodes each key once; returns the decoded bytes, for the throughput figure.
std::int64_t lookup_decode(const std::vector<std::string>& keys) {
  const auto& table = packed_assets();
  std::int64_t raw = 0;
  for (const std::string& key : keys) {
    const AssetEntry* entry = table.find(key);
    decode_or_abort(*entry);
    raw += entry->raw_size;
  }
  return raw;
}

// Every key of the table: lookup, then decode, as serving each file once does.
void BM_LookupDecodeAllKeys(benchmark::State& state) {
  const auto keys = all_keys();
  std::int64_t raw = 0;
  for (auto _ : state) raw += lookup_decode(keys);
  state.SetBytesProcessed(raw);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * keys.size()));
}
BENCHMARK(BM_LookupDecodeAllKeys)->Unit(benchmark::kMillisecond);

// Each distinct blob once: the same work as `brotli -d` over the extracted blobs.
void BM_LookupDecodeDistinctBlobs(benchmark::State& state) {
  const auto blobs = distinct_blobs();
  std::vector<std::string> keys;
  for (const AssetEntry* e : blobs) keys.emplace_back(e->path);
  std::int64_t raw = 0;
  for (auto _ : state) raw += lookup_decode(keys);
  state.SetBytesProcessed(raw);
}
BENCHMARK(BM_LookupDecodeDistinctBlobs)->Unit(benchmark::kMillisecond);

int extract(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  std::size_t n = 0, compressed = 0, raw = 0;
  for (const AssetEntry* e : distinct_blobs()) {
    const auto blob = packed_assets().compressed(*e);
    std::ofstream out(folder / (std::to_string(n++) + ".br"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(blob.data()), static_cast<std::streamsize>(blob.size()));
    if (!out) return 1;
    compressed += blob.size();
    raw += e->raw_size;
  }
  std::printf("{\"keys\":%zu,\"blobs\":%zu,\"compressed\":%zu,\"raw\":%zu}\n", packed_assets().size(), n,
              compressed, raw);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--extract") == 0) return extract(argv[2]);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
