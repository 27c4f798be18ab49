#include "http/cors.h"

#include <cctype>

namespace kelvari::http {
namespace {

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
