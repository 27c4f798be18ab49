#include "functions/http_endpoint.h"

#include "functions/callable_protocol.h"

namespace kelvari::functions {

namespace {
http::Response to_http(const CallOutcome& outcome) {
  EncodedResponse encoded = encode_call_response(outcome);
  return http::Response::json(encoded.http_status, std::move(encoded.body));
}
}  // namespace

http::Response handle_callable_request(const http::Request& request, const Runtime& runtime,
                                       const auth::TokenVerifier& tokens) {
  CallRequest call;
  call.name = request.path_param("name");
  call.remote_address = request.remote_address;
  auto caller = tokens.verify_request(request);
  if (caller.ok()) {
    call.caller = std::move(caller.value());
  } else if (caller.error().reason() != "MISSING_TOKEN") {
    // A token that does not verify is refused rather than treated as no sign-in, so a stale
    // session shows up as such.
    return to_http(call_error(CallStatus::unauthenticated, "Jeton d'identification invalide ou expiré."));
  }
  DecodedCall decoded = decode_call_request(request.body);
  if (!decoded.ok) return to_http(decoded.error);
  call.data = std::move(decoded.data);
  return to_http(runtime.call(call));
}

void add_callable_route(http::Router& router, const std::string& project_id, std::shared_ptr<Runtime> runtime,
                        std::shared_ptr<auth::TokenVerifier> tokens) {
  router.add("POST", "/" + project_id + "/{region}/{name}",
             [runtime, tokens](const std::shared_ptr<http::Exchange>& ex) {
               // On the logic pool: a slow callable holds one of its workers, never an HTTP thread.
               const bool queued = runtime->logic_pool().submit(
                   [ex, runtime, tokens] { ex->respond(handle_callable_request(ex->request(), *runtime, *tokens)); });
               if (!queued) ex->respond(to_http(call_error(CallStatus::resource_exhausted, kLogicBusy)));
             });
}

}  // namespace kelvari::functions
