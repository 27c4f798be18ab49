#pragma once
// Turns a request path of the app origin into the asset to serve.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kelvari/shell/asset_table.h"
#include "kelvari/shell/log_sink.h"
#include "kelvari/shell/result.h"

namespace kelvari::shell {

// Longest raw request path accepted; longer requests are refused (no route is this long).
inline constexpr std::size_t kMaxRequestPathBytes = 8192;

struct ResolvedAsset {
  std::vector<std::uint8_t> bytes;  // decompressed
  std::string_view content_type;
  std::string_view key;             // table key actually served, e.g. "/dashboard.html"
};

// Percent-decodes as UTF-8; malformed escapes stay literal, invalid UTF-8 becomes U+FFFD.
std::string percent_decode_lossy(std::string_view path);

// The path component of a URL like "kelvari://app/manager/live?x=1#y" → "/manager/live".
// A bare path is returned without its query and fragment.
std::string_view request_path_of_url(std::string_view url);

// Looks up a decoded, leading-slash-stripped path with the fallbacks (.html, /index.html,
// start page), logging each fallback. Returns nullptr only if the start page is missing.
const AssetEntry* find_with_fallback(const AssetTable& table, std::string_view path, LogSink& log);

// Decompresses one entry; fails on a corrupt blob or a size mismatch.
Result<std::vector<std::uint8_t>> decompress_asset(const AssetTable& table, const AssetEntry& entry);

// The whole resolution: decode, fall back, decompress, choose the content type.
// Errors: "asset not found: <path>" when even the start page is missing,
// "request path too long: <n> bytes" above kMaxRequestPathBytes, or a decompression error.
Result<ResolvedAsset> resolve_asset(const AssetTable& table, std::string_view request_path,
                                    LogSink& log);

}  // namespace kelvari::shell
