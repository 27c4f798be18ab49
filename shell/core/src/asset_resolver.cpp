/*
 * Resolves a request path to the bytes and content type of a packed asset. resolve_asset drives
 * the steps: it decodes the path, looks it up with page fallbacks, decompresses the Brotli blob
 * and picks the type. An overlong path or a corrupt asset comes back as an error text. An unknown
 * path ends at the start page, so "asset not found" arises only when the table has no
 * "/index.html".
 */
#include "kelvari/shell/asset_resolver.h"

#include <brotli/decode.h>

#include <string>

#include "kelvari/shell/content_type.h"

namespace kelvari::shell {
namespace {

constexpr std::string_view kStartPage = "/index.html";

// Table keys always start with '/'; candidates of the fallbacks may not.
const AssetEntry* find_key(const AssetTable& table, std::string_view candidate) {
  if (!candidate.empty() && candidate.front() == '/') return table.find(candidate);
  std::string key;
  key.reserve(candidate.size() + 1);
  key.push_back('/');
  key.append(candidate);
  return table.find(key);
}

void log_fallback(LogSink& log, std::string_view path, std::string_view target) {
  std::string line = "Asset `";
  line.append(path).append("` not found; fallback to ").append(target);
  log.debug(line);
}

}  // namespace

std::string_view request_path_of_url(std::string_view url) {
  const std::size_t end = url.find_first_of("?#");
  if (end != std::string_view::npos) url = url.substr(0, end);
  const std::size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return url;
  const std::size_t path_start = url.find('/', scheme_end + 3);
  return path_start == std::string_view::npos ? std::string_view{} : url.substr(path_start);
}

// resolve_asset has already removed the first '/' from path. For "settings" the keys tried are
// "/settings", "/settings.html", "/settings/index.html" and "/index.html", and the first hit wins.
// An empty path makes the third candidate "/index.html" as it stands, a case find_key must not
// prefix again.
const AssetEntry* find_with_fallback(const AssetTable& table, std::string_view path, LogSink& log) {
  std::string key = "/";
  key.append(path);
  if (const AssetEntry* entry = table.find(key)) return entry;

  std::string candidate(path);
  candidate.append(".html");
  log_fallback(log, path, candidate);
  if (const AssetEntry* entry = find_key(table, candidate)) return entry;

  candidate.assign(path).append("/index.html");
  log_fallback(log, path, candidate);
  if (const AssetEntry* entry = find_key(table, candidate)) return entry;

  log_fallback(log, path, "index.html");
  return table.find(kStartPage);
}

Result<std::vector<std::uint8_t>> decompress_asset(const AssetTable& table, const AssetEntry& entry) {
  const std::span<const std::uint8_t> blob = table.compressed(entry);
  std::vector<std::uint8_t> bytes(entry.raw_size);
  // Goes in as the buffer's capacity and comes back as the bytes written: longer output fails in
  // the decoder, shorter output fails the size comparison.
  std::size_t decoded_size = bytes.size();
  const BrotliDecoderResult r =
      BrotliDecoderDecompress(blob.size(), blob.data(), &decoded_size, bytes.data());
  if (r != BROTLI_DECODER_RESULT_SUCCESS || decoded_size != entry.raw_size)
    return Error{"asset `" + std::string(entry.path) + "` is corrupt"};
  return bytes;
}

Result<ResolvedAsset> resolve_asset(const AssetTable& table, std::string_view request_path,
                                    LogSink& log) {
  if (request_path.size() > kMaxRequestPathBytes)
    return Error{"request path too long: " + std::to_string(request_path.size()) + " bytes"};

  std::string path = percent_decode_lossy(request_path);
  if (path.empty()) path = "index.html";
  else if (path.front() == '/') path.erase(0, 1);

  const AssetEntry* entry = find_with_fallback(table, path, log);
  if (entry == nullptr) return Error{"asset not found: " + path};

  auto bytes = decompress_asset(table, *entry);
  if (!bytes) return Error{bytes.error()};
  ResolvedAsset asset{std::move(bytes.value()), {}, entry->path};
  // Needs the bytes already in asset, and uses the requested path rather than the entry a fallback
  // found.
  asset.content_type = content_type_for(path, asset.bytes);
  return asset;
}

}  // namespace kelvari::shell
