#pragma once
// Firestore status codes and the error value every fallible call of the backend returns.

#include <string>
#include <string_view>

namespace kelvari::fs {

enum class StatusCode {
  ok = 0,
  cancelled = 1,
  unknown = 2,
  invalid_argument = 3,
  deadline_exceeded = 4,
  not_found = 5,
  already_exists = 6,
  permission_denied = 7,
  resource_exhausted = 8,
  failed_precondition = 9,
  aborted = 10,
  out_of_range = 11,
  unimplemented = 12,
  internal = 13,
  unavailable = 14,
  data_loss = 15,
  unauthenticated = 16,
};

// "INVALID_ARGUMENT", "NOT_FOUND", ... as the wire's `status` field spells them.
std::string_view status_name(StatusCode code);

// The gRPC number (the wire's `code` field).
inline int status_number(StatusCode code) { return static_cast<int>(code); }

// HTTP status the REST surface answers with for this code (400, 404, 409, ...).
int http_status(StatusCode code);

struct Error {
  StatusCode code = StatusCode::unknown;
  std::string message;
};

inline Error invalid_argument(std::string message) {
  return {StatusCode::invalid_argument, std::move(message)};
}

}  // namespace kelvari::fs
