#pragma once
// Serves a client build folder (website mode): one HTML document per route, so "/dashboard"
// finds "dashboard.html", "/manager" finds "manager/index.html" or "manager.html", and every
// unknown path ends on the start page "index.html", which routes by session. A request path can
// never reach a file outside the folder: ".." segments are refused and every candidate is
// checked after resolving symbolic links.
//
// Over a network: a file with precompressed copies beside it ("app.js.br", "app.js.gz", made
// by the client build) goes out as the copy Accept-Encoding prefers (Content-Encoding, Vary);
// every answer carries an ETag and a matching If-None-Match gets 304. The files the build
// lists in kImmutableListName carry a content hash in their name and are cached for a year;
// everything else (the HTML documents first) is revalidated on every use.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "http/server.h"

namespace kelvari::http {

// One path per line, relative to the folder ("assets/index-Ab12Cd34.js").
inline constexpr const char* kImmutableListName = ".kelvari-immutable";
inline constexpr const char* kImmutableCacheControl = "public, max-age=31536000, immutable";

struct StaticResolution {
  std::optional<std::filesystem::path> file;  // nothing: not even index.html exists
  bool refused = false;                       // the path tried to leave the folder
  std::string requested;                      // decoded path without the leading "/"
};

// `root` must be canonical (std::filesystem::canonical).
StaticResolution resolve_static_path(const std::filesystem::path& root, std::string_view raw_path,
                                     const std::function<void(std::string_view)>& debug_log = {});

// From the requested path (before any fallback) and the first bytes of the file.
std::string static_content_type(std::string_view requested_path, std::string_view head_bytes);

// A Router fallback serving GET and HEAD from `root`. Error if `root` is not a folder.
Result<Handler> make_static_handler(const std::filesystem::path& root,
                                             std::function<void(std::string_view)> debug_log = {});

}  // namespace kelvari::http
