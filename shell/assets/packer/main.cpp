// kelvari-packer <input folder> <output source.cpp> <output blob.bin> [cache folder]
// Packs every file of the folder into a perfect-hash table compiled into the shell.

#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "collect.h"
#include "compress.h"
#include "compression_cache.h"
#include "emit.h"
#include "pack.h"

namespace {

int fail(const std::string& message) {
  std::fprintf(stderr, "kelvari-packer: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kelvari::packer;
  if (argc != 4 && argc != 5)
    return fail("usage: kelvari-packer <input folder> <output.cpp> <output.bin> [cache folder]");
  const std::filesystem::path input = argv[1], source = argv[2], blob = argv[3];

  auto files = collect_files(input);
  if (!files) return fail(files.error());
  std::optional<CompressionCache> cache;
  if (argc == 5) cache.emplace(argv[4], brotli_compress);
  auto table = cache ? pack(files.value(), std::ref(*cache)) : pack(files.value(), brotli_compress);
  if (!table) return fail(table.error());
  if (cache) cache->prune();

  const std::string_view blob_bytes(reinterpret_cast<const char*>(table->blob_data.data()),
                                    table->blob_data.size());
  auto wrote_blob = write_if_changed(blob, blob_bytes);
  if (!wrote_blob) return fail(wrote_blob.error());
  auto wrote_source = write_if_changed(source, render_source(table.value(), std::filesystem::absolute(blob)));
  if (!wrote_source) return fail(wrote_source.error());

  std::printf("kelvari-packer: %zu files, %zu distinct blobs (%zu from cache), %zu bytes from %zu%s\n",
              table->entries.size(), table->distinct_blobs, cache ? cache->hits() : 0, table->blob_data.size(),
              table->raw_bytes, wrote_blob.value() || wrote_source.value() ? "" : " (unchanged)");
  return 0;
}
