#pragma once

#include <webkit/webkit.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvari::gtk {

// One answer of the app origin: the uncompressed bytes and their content type, or why the
// request is refused.
struct SchemeAnswer {
  bool ok = false;
  std::vector<std::uint8_t> body;
  std::string content_type;
  std::string error;
};

// Gets the path of a kelvari://app/ request exactly as the URL carries it (still
// percent-encoded, without query or fragment) and answers it.
using SchemeSource = std::function<SchemeAnswer(std::string_view encoded_path)>;

inline constexpr const char* kAppScheme = "kelvari";
inline constexpr const char* kAppHost = "app";
inline constexpr const char* kAppOrigin = "kelvari://app";
inline constexpr const char* kStartPage = "kelvari://app/index.html";

// Splits "kelvari://app/<path>?q#f" into the host and the encoded path. False when the
// address is not of the app scheme at all.
bool split_app_url(std::string_view url, std::string& host, std::string& encoded_path);

// True for addresses of the app origin (the only pages the bridge answers).
bool is_app_url(std::string_view url);

// Registers the scheme on the context, secure (so pages count as a secure context for
// IndexedDB, crypto.subtle, service APIs) and CORS-enabled (so fetch() works from it).
void register_app_scheme(WebKitWebContext* context, SchemeSource source);

}  // namespace kelvari::gtk
