#pragma once
// Status: the outcome of every fallible call of the backend, in the manner of LevelDB's. An OK
// status carries nothing; a failure carries a canonical code (gRPC's, which Firestore and the
// callable functions answer with), a message for people and, where a protocol names its errors
// more finely than the canonical codes do (Identity Toolkit's "EMAIL_EXISTS"), that name as its
// reason. The code travels with the error to whoever answers the request: nobody turns it into
// text and parses it back.

#include <string>
#include <string_view>
#include <utility>

namespace kelvari {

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

class [[nodiscard]] Status {
 public:
  Status() = default;  // OK
  Status(StatusCode code, std::string message, std::string reason = {})
      : code_(code), message_(std::move(message)), reason_(std::move(reason)) {}
  static Status OK() { return Status(); }

  bool ok() const { return code_ == StatusCode::ok; }
  explicit operator bool() const { return ok(); }

  StatusCode code() const { return code_; }
  const std::string& message() const { return message_; }
  // The protocol's own name of the failure ("EMAIL_EXISTS", "MISSING_TOKEN"), or "".
  const std::string& reason() const { return reason_; }

  // The same failure, its message prefixed with what was being done ("cannot open x: …").
  Status with_context(std::string_view context) const;

  // "NOT_FOUND: message", for logs and the command line.
  std::string to_string() const;

 private:
  StatusCode code_ = StatusCode::ok;
  std::string message_;
  std::string reason_;
};

inline Status invalid_argument(std::string message) { return {StatusCode::invalid_argument, std::move(message)}; }

}  // namespace kelvari
