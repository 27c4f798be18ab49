#pragma once
// Cross-origin rules shared by every route. Browsers send the page's Origin; the SDK needs
// it echoed (never "*") with credentials allowed, because Firestore's requests carry
// credentials.
#include <string>
#include <string_view>

#include "http/server.h"

namespace kelvari::http {

// Allowed also when the Origin is the server's own address as the Host header names it (pages
// served by this server itself, whatever address the user typed).
bool is_allowed_origin_for_host(std::string_view origin, std::string_view host);

// Headers every response to an allowed origin carries.
void add_cors_headers(Headers& headers, std::string_view origin);

// The answer to a preflight (OPTIONS with Access-Control-Request-Method) from an allowed origin.
Response preflight_response(const Request& request, std::string_view origin);

}  // namespace kelvari::http
