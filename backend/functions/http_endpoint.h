#pragma once
// The callable endpoint: POST /{projectId}/{region}/{name}.
#include "auth/token_verifier.h"
#include "functions/runtime.h"
#include "http/server.h"

namespace kelvari::functions {

// The answer (RESOURCE_EXHAUSTED) to a call that finds every worker of the logic pool busy and
// its queue full.
inline constexpr const char* kLogicBusy = "Trop de demandes en cours : réessayez dans un instant.";

// Adds the route for `project_id` (any region). Calls run on the runtime's logic pool.
void add_callable_route(http::Router& router, const std::string& project_id, std::shared_ptr<Runtime> runtime,
                        std::shared_ptr<auth::TokenVerifier> tokens);

// One call from its HTTP request (exposed for tests without a server).
http::Response handle_callable_request(const http::Request& request, const Runtime& runtime,
                                       const auth::TokenVerifier& tokens);

}  // namespace kelvari::functions
