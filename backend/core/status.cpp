#include "core/status.h"

namespace kelvari {

std::string_view status_name(StatusCode code) {
  switch (code) {
    case StatusCode::ok: return "OK";
    case StatusCode::cancelled: return "CANCELLED";
    case StatusCode::unknown: return "UNKNOWN";
    case StatusCode::invalid_argument: return "INVALID_ARGUMENT";
    case StatusCode::deadline_exceeded: return "DEADLINE_EXCEEDED";
    case StatusCode::not_found: return "NOT_FOUND";
    case StatusCode::already_exists: return "ALREADY_EXISTS";
    case StatusCode::permission_denied: return "PERMISSION_DENIED";
    case StatusCode::resource_exhausted: return "RESOURCE_EXHAUSTED";
    case StatusCode::failed_precondition: return "FAILED_PRECONDITION";
    case StatusCode::aborted: return "ABORTED";
    case StatusCode::out_of_range: return "OUT_OF_RANGE";
    case StatusCode::unimplemented: return "UNIMPLEMENTED";
    case StatusCode::internal: return "INTERNAL";
    case StatusCode::unavailable: return "UNAVAILABLE";
    case StatusCode::data_loss: return "DATA_LOSS";
    case StatusCode::unauthenticated: return "UNAUTHENTICATED";
  }
  return "UNKNOWN";
}

int http_status(StatusCode code) {
  switch (code) {
    case StatusCode::ok: return 200;
    case StatusCode::cancelled: return 499;
    case StatusCode::invalid_argument: return 400;
    case StatusCode::failed_precondition: return 400;
    case StatusCode::out_of_range: return 400;
    case StatusCode::deadline_exceeded: return 504;
    case StatusCode::not_found: return 404;
    case StatusCode::already_exists: return 409;
    case StatusCode::aborted: return 409;
    case StatusCode::permission_denied: return 403;
    case StatusCode::unauthenticated: return 401;
    case StatusCode::resource_exhausted: return 429;
    case StatusCode::unimplemented: return 501;
    case StatusCode::unavailable: return 503;
    case StatusCode::unknown:
    case StatusCode::internal:
    case StatusCode::data_loss: return 500;
  }
  return 500;
}

Status Status::with_context(std::string_view context) const {
  if (ok()) return *this;
  return Status(code_, std::string(context) + ": " + message_, reason_);
}

std::string Status::to_string() const {
  if (ok()) return "OK";
  return std::string(status_name(code_)) + ": " + message_;
}

}  // namespace kelvari
