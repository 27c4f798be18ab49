#pragma once
// Serves a client build folder (website mode): one HTML document per route, so "/dashboard"
// finds "dashboard.html", "/manager" finds "manager/index.html" or "manager.html", and every
// unknown path ends on the start page "index.html", which routes by session. A request path can
// never reach a file outside the folder: ".." segments are refused and every candidate is
// checked after resolving symbolic links.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "http/server.h"

namespace kelvari::http {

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
backend::Result<Handler> make_static_handler(const std::filesystem::path& root,
                                             std::function<void(std::string_view)> debug_log = {});

}  // namespace kelvari::http
