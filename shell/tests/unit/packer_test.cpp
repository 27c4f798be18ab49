/*
 * Exercises the packer from the input folder to the finished lookup: collecting files, sharing
 * identical blobs, building the perfect hash, caching compressed data and writing source text.
 * Many tests pack files held in memory through test::pack_files, then query the table while its
 * owner is still alive. Tests that touch the disk work in a temporary folder with the process id
 * in its name, so that processes running side by side do not meet.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <unistd.h>

#include "collect.h"
#include "compression_cache.h"
#include "emit.h"
#include "kelvari/shell/asset_resolver.h"
#include "perfect_hash.h"
#include "test_tables.h"

namespace kelvari::packer {
namespace {

// A compressor that stores its input unchanged, so tests about paths and hashing skip the cost of
// brotli. The tests that use it look entries up but do not decompress them.
shell::Result<std::vector<std::uint8_t>> copy_bytes(std::span<const std::uint8_t> bytes) {
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// Returns `/` followed by 1 to max_len characters, so never an empty string or a bare `/`. The
// distribution includes its upper bound, hence the `- 1`. Results can repeat, which is why the
// callers gather them in a set.
std::string random_path(std::mt19937_64& rng, std::size_t max_len) {
  static constexpr std::string_view alphabet = "abcdefghijklmnopqrstuvwxyz0123456789-_./!";
  std::uniform_int_distribution<std::size_t> len(1, max_len), pick(0, alphabet.size() - 1);
  std::string s = "/";
  for (std::size_t i = len(rng); i > 0; --i) s.push_back(alphabet[pick(rng)]);
  return s;
}

TEST(Packer, LeavesOutTheWebsitesPrecompressedCopies) {
  const auto root = std::filesystem::temp_directory_path() / ("kelvari-collect-" + std::to_string(getpid()));
  const auto write = [&](const std::string& name, const std::string& content) {
    std::filesystem::create_directories((root / name).parent_path());
    std::ofstream(root / name, std::ios::binary) << content;
  };
  write("index.html", "<p>start</p>");
  write("index.html.br", "brotli");
  write("assets/app-1.js", "js");
  write("assets/app-1.js.gz", "gzip");
  write("archive.gz", "a download of its own");  // no original beside it: a file like any other
  // The list written at the root must not come back as an asset, while the dot file under `assets`
  // must.
  write(kWebsiteListName, "assets/app-1.js\n");
  write("assets/.kelvari-immutable", "not the build's list");
  auto files = collect_files(root);
  // The folder goes before the first assertion, so a failing check leaves nothing behind; the keys
  // below are read from the result, not from the disk.
  std::filesystem::remove_all(root);
  ASSERT_TRUE(files.ok()) << files.error();
  std::vector<std::string> keys;
  for (const auto& file : files.value()) keys.push_back(file.key);
  // The comparison is exact, so it also pins the order: keys come out sorted.
  EXPECT_EQ(keys, (std::vector<std::string>{"/archive.gz", "/assets/.kelvari-immutable", "/assets/app-1.js",
                                            "/index.html"}));
}

TEST(Packer, StoresIdenticalFilesOnceAndRoundTrips) {
  const std::string head = "0:{\"head\":[[\"title\",\"Kelvari\"]]}\n";
  const std::vector<InputFile> files = {
      {"/dashboard/__head.txt", test::bytes_of(head)},
      {"/index.html", test::bytes_of("<!doctype html><title>Kelvari</title>")},
      {"/manager/live/__head.txt", test::bytes_of(head)},
      {"/wallet/__head.txt", test::bytes_of(head)},
      {"/empty.txt", {}},
      {"/also-empty.txt", {}},
  };
  auto owned = test::pack_files(files);
  ASSERT_TRUE(owned);
  EXPECT_EQ(owned->packed.entries.size(), 6u);
  // Six paths but three distinct contents: the shared head text, the page, and the empty content
  // of the two empty files.
  EXPECT_EQ(owned->packed.distinct_blobs, 3u);

  const shell::AssetTable table = owned->table();
  const auto* a = table.find("/dashboard/__head.txt");
  const auto* b = table.find("/wallet/__head.txt");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->blob_offset, b->blob_offset);
  EXPECT_EQ(a->blob_size, b->blob_size);
  for (const InputFile& f : files) {
    SCOPED_TRACE(f.key);
    const auto* entry = table.find(f.key);
    ASSERT_NE(entry, nullptr);
    auto bytes = shell::decompress_asset(table, *entry);
    ASSERT_TRUE(bytes.ok()) << bytes.error();
    EXPECT_EQ(bytes.value(), f.bytes);
  }
}

TEST(Packer, RefusesDuplicatePaths) {
  // The two contents differ, so the refusal has to come from the path and not from the sharing of
  // equal blobs.
  auto packed = pack({{"/a", test::bytes_of("1")}, {"/a", test::bytes_of("2")}}, copy_bytes);
  ASSERT_FALSE(packed.ok());
  EXPECT_EQ(packed.error(), "duplicate asset path");
}

TEST(PerfectHash, FindsEveryKeyAndNoNonKey) {
  // A fixed seed repeats the same keys on each run with the same standard library, so a failure
  // can be reproduced.
  std::mt19937_64 rng(20261220);
  for (std::size_t count : {1u, 2u, 3u, 358u, 5000u}) {
    SCOPED_TRACE(count);
    std::set<std::string> unique;
    while (unique.size() < count) unique.insert(random_path(rng, 40));
    std::vector<InputFile> files;
    for (const std::string& key : unique) files.push_back({key, test::bytes_of(key)});
    auto owned = test::pack_files(files, copy_bytes);
    ASSERT_TRUE(owned);
    const shell::AssetTable table = owned->table();

    for (const std::string& key : unique) {
      const auto* entry = table.find(key);
      ASSERT_NE(entry, nullptr) << key;
      EXPECT_EQ(entry->path, key);
    }
    std::size_t probed = 0;
    while (probed < 20000) {
      std::string probe = random_path(rng, 40);
      // A random path may happen to be a real key. It is skipped without being counted, so each
      // size gets 20000 true misses. A perfect hash promises nothing for strings outside its key
      // set, so find() has to tell them apart itself.
      if (unique.count(probe)) continue;
      ++probed;
      ASSERT_EQ(table.find(probe), nullptr) << probe;
    }
    // Near misses of real keys: same hash input length, one byte off, prefixes.
    for (const std::string& key : unique) {
      std::string off = key;
      // Flips the lowest bit of the last character, turning `b` into `c` for instance. The result
      // may be another real key, hence the check before the lookup.
      off.back() ^= 1;
      if (!unique.count(off)) EXPECT_EQ(table.find(off), nullptr);
      if (!unique.count(key.substr(0, key.size() - 1))) EXPECT_EQ(table.find(key.substr(0, key.size() - 1)), nullptr);
    }
  }
}

TEST(PerfectHash, IsDeterministicAndUsesEverySlotOnce) {
  std::mt19937_64 rng(7);
  std::vector<std::string> keys;
  std::set<std::string> unique;
  while (unique.size() < 1000) unique.insert(random_path(rng, 30));
  // The set has already dropped duplicates and sorted the keys, so both builds get the same valid
  // input.
  keys.assign(unique.begin(), unique.end());
  auto first = build_perfect_hash(keys), second = build_perfect_hash(keys);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->seed, second->seed);
  EXPECT_EQ(first->slot_of_key, second->slot_of_key);
  std::set<std::size_t> slots(first->slot_of_key.begin(), first->slot_of_key.end());
  // 1000 distinct slots with the largest below 1000 means that slots 0 to 999 are each taken
  // exactly once.
  EXPECT_EQ(slots.size(), keys.size());
  EXPECT_LT(*slots.rbegin(), keys.size());
}

TEST(PackerOutput, EmptyTableFindsNothing) {
  auto owned = test::pack_files({}, copy_bytes);
  ASSERT_TRUE(owned);
  EXPECT_EQ(owned->table().find("/index.html"), nullptr);
  shell::NullLogSink log;
  // Without any entry there is no start page to fall back on, so even `/` has to fail.
  EXPECT_FALSE(shell::resolve_asset(owned->table(), "/", log).ok());
}

TEST(PackerOutput, WritesOnlyWhenChanged) {
  const auto dir = std::filesystem::temp_directory_path() /
                   ("kelvari-packer-test-" + std::to_string(::getpid()));
  // Removes leftovers from an earlier process with the same id; otherwise the first write could
  // find `one` already there and report no change.
  std::filesystem::remove_all(dir);
  const auto file = dir / "sub" / "out.cpp";
  auto first = write_if_changed(file, "one");
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_TRUE(first.value());
  // The returned value tells whether the file was written: false for the same text, true for new
  // text.
  EXPECT_FALSE(write_if_changed(file, "one").value());
  EXPECT_TRUE(write_if_changed(file, "two").value());
  std::ifstream in(file);
  std::string content;
  std::getline(in, content);
  EXPECT_EQ(content, "two");
  std::filesystem::remove_all(dir);
}

TEST(PackerCache, ReusesOnlyBlobsThatDecodeToTheInput) {
  const auto dir = std::filesystem::temp_directory_path() /
                   ("kelvari-packer-cache-test-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::atomic<int> compressions{0};  // pack() compresses on several threads
  // Wraps the real compressor, so the counter shows how many blobs the cache could not supply.
  const Compressor counting = [&](std::span<const std::uint8_t> raw) {
    ++compressions;
    return brotli_compress(raw);
  };
  const std::vector<InputFile> files = {{"/a.txt", test::bytes_of("alpha alpha alpha")},
                                        {"/b.txt", test::bytes_of("beta")}};
  {
    CompressionCache cache(dir, counting);
    // std::ref makes pack() use this very cache object; hits() and prune() are called on it
    // afterwards, and a copy would keep its own state.
    ASSERT_TRUE(pack(files, std::ref(cache)).ok());
    EXPECT_EQ(compressions, 2);
  }
  {
    // A new cache object on the same folder can only get its two hits from disk, so the counter
    // stays at 2.
    CompressionCache cache(dir, counting);
    auto packed = pack(files, std::ref(cache));
    ASSERT_TRUE(packed.ok());
    EXPECT_EQ(compressions, 2);
    EXPECT_EQ(cache.hits(), 2u);
  }
  // Damage every cached blob: each must be recompressed, and the table must still be right.
  for (const auto& entry : std::filesystem::directory_iterator(dir)) std::ofstream(entry.path()) << "junk";
  {
    CompressionCache cache(dir, counting);
    auto packed = pack(files, std::ref(cache));
    ASSERT_TRUE(packed.ok());
    // Both damaged blobs were compressed again: 2 from the first run plus 2 now.
    EXPECT_EQ(compressions, 4);
    auto view = view_of(packed.value());
    const auto table = view.table();
    EXPECT_EQ(shell::decompress_asset(table, *table.find("/a.txt")).value(), files[0].bytes);
  }
  // A run with one file prunes the other's blob.
  {
    CompressionCache cache(dir, counting);
    ASSERT_TRUE(pack({files[1]}, std::ref(cache)).ok());
    // Has to come after pack(), which shows the cache which blobs this run still uses.
    cache.prune();
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
  std::filesystem::remove_all(dir);
}

TEST(PackerOutput, SourceQuotesPathsSafely) {
  PackedTable table;
  table.entries.push_back({"/we\"ird\\na?me\n\xC3\xA9.txt", 0, 0, 0});
  const std::string source = render_source(table, "/tmp/a \"b\".bin");
  // Octal escapes end after three digits at most, so the character that follows cannot be
  // absorbed, as it could be with a hex escape. Escaping `?` also rules out trigraphs.
  EXPECT_NE(source.find(R"("/we\"ird\\na\077me\012\303\251.txt"sv)"), std::string::npos) << source;
  // The blob path is quoted twice, for the assembler and then for the C++ literal around it: `"`
  // becomes `\"`, then `\\\"`.
  EXPECT_NE(source.find(R"(".incbin \"/tmp/a \\\"b\\\".bin\"\012")"), std::string::npos) << source;
}

}  // namespace
}  // namespace kelvari::packer
