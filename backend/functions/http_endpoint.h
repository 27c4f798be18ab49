#pragma once
// The callable endpoint: POST /{projectId}/{region}/{name}.
#include "auth/token_verifier.h"
#include "functions/runtime.h"
#include "http/server.h"

namespace kelvari::functions {

// Adds the route for `project_id` (any region).
void add_callable_route(http::Router& router, const std::string& project_id, std::shared_ptr<Runtime> runtime,
                        std::shared_ptr<auth::TokenVerifier> tokens);

// One call from its HTTP request (exposed for tests without a server).
http::Response handle_callable_request(const http::Request& request, const Runtime& runtime,
                                       const auth::TokenVerifier& tokens);

}  // namespace kelvari::functions
