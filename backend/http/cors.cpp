#include "http/cors.h"

#include <algorithm>
#include <cctype>

namespace kelvari::http {
namespace {

bool is_port(std::string_view text) {
  return !text.empty() && text.size() <= 5 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_loopback_origin(std::string_view origin) {
  for (std::string_view base : {"http://127.0.0.1", "http://localhost", "http://[::1]"}) {
    if (!origin.starts_with(base)) continue;
    std::string_view rest = origin.substr(base.size());
    if (rest.empty()) return true;
    if (rest.front() == ':' && is_port(rest.substr(1))) return true;
  }
  return false;
}

// Request header names are echoed back in preflights; keep only token characters so nothing
// odd can ride along into our response headers.
std::string sanitize_header_list(std::string_view list) {
  std::string out;
  for (char c : list) {
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == ',' ||
        c == ' ')
      out.push_back(c);
  }
  return out;
}

}  // namespace

bool is_allowed_origin(std::string_view origin) {
  return origin == "kelvari://app" || is_loopback_origin(origin);
}

bool is_allowed_origin_for_host(std::string_view origin, std::string_view host) {
  if (is_allowed_origin(origin)) return true;
  if (host.empty()) return false;
  std::string own = "http://" + std::string(host);
  std::transform(own.begin(), own.end(), own.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return origin == own;
}

void add_cors_headers(Headers& headers, std::string_view origin) {
  headers.set("Access-Control-Allow-Origin", std::string(origin));
  headers.set("Access-Control-Allow-Credentials", "true");
  headers.set("Access-Control-Expose-Headers",
              "X-HTTP-Session-Id, X-Goog-Upload-URL, X-Goog-Upload-Status, "
              "X-Goog-Upload-Size-Received, X-Goog-Upload-Chunk-Granularity, "
              "X-Goog-Upload-Control-URL, Content-Type, Content-Length, Content-Disposition");
  headers.add("Vary", "Origin");
}

Response preflight_response(const Request& request, std::string_view origin) {
  Response response{204, {}, {}};
  add_cors_headers(response.headers, origin);
  response.headers.set("Access-Control-Allow-Methods", "GET, POST, PUT, PATCH, DELETE, OPTIONS");
  std::string requested = sanitize_header_list(request.header("Access-Control-Request-Headers"));
  if (!requested.empty()) response.headers.set("Access-Control-Allow-Headers", requested);
  response.headers.set("Access-Control-Max-Age", "7200");
  if (request.headers.has("Access-Control-Request-Private-Network"))
    response.headers.set("Access-Control-Allow-Private-Network", "true");
  return response;
}

}  // namespace kelvari::http
