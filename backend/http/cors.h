#pragma once
// Cross-origin rules shared by every route. Browsers send the page's Origin; the SDK needs
// it echoed (never "*") with credentials allowed, because Firestore's requests carry
// credentials. Which origins are allowed: http/host_allow_list.h.
#include <string>
#include <string_view>

#include "http/server.h"

namespace kelvari::http {

// Headers every response to an allowed origin carries.
void add_cors_headers(Headers& headers, std::string_view origin);

// The answer to a preflight (OPTIONS with Access-Control-Request-Method) from an allowed origin.
Response preflight_response(const Request& request, std::string_view origin);

}  // namespace kelvari::http
