// The table compiled into this build matches the folder it was packed from: every file is
// found under its path and decodes to its bytes, and nothing else is in the table.

#include "kelvari/shell/packed_assets.h"

#include <gtest/gtest.h>

#include "collect.h"
#include "kelvari/shell/asset_resolver.h"

namespace kelvari::shell {
namespace {

TEST(PackedAssets, MatchesThePackedFolder) {
  auto files = packer::collect_files(KELVARI_PACK_INPUT);
  ASSERT_TRUE(files.ok()) << files.error();
  const AssetTable& table = packed_assets();
  EXPECT_EQ(table.size(), files->size());
  for (const packer::InputFile& file : files.value()) {
    SCOPED_TRACE(file.key);
    const AssetEntry* entry = table.find(file.key);
    ASSERT_NE(entry, nullptr);
    auto bytes = decompress_asset(table, *entry);
    ASSERT_TRUE(bytes.ok()) << bytes.error();
    EXPECT_EQ(bytes.value(), file.bytes);
  }
  // The start page must be there: every unknown address falls back to it.
  NullLogSink log;
  auto start = resolve_asset(table, "/", log);
  ASSERT_TRUE(start.ok()) << start.error();
  EXPECT_EQ(start->key, "/index.html");
}

}  // namespace
}  // namespace kelvari::shell
