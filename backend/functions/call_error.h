#pragma once
// Outcomes of a callable: a result value or an error with one of the status names the client
// SDK maps to its "functions/<code>" codes.
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

namespace kelvari::functions {

enum class CallStatus {
  cancelled, unknown, invalid_argument, deadline_exceeded, not_found, already_exists,
  permission_denied, unauthenticated, resource_exhausted, failed_precondition, aborted,
  out_of_range, unimplemented, internal, unavailable, data_loss,
};

// "INVALID_ARGUMENT", ... as the error body's `status` field spells it.
std::string_view call_status_name(CallStatus status);
std::optional<CallStatus> call_status_from_name(std::string_view name);
// The HTTP status that goes with it (the SDK decides by the name; the HTTP status only matters
// to other clients).
int call_status_http(CallStatus status);

struct CallError {
  CallStatus status = CallStatus::internal;
  std::string message;
  nlohmann::json details;  // null = no details
  // Only a genuinely transient failure may use the codes the client retries ("unavailable",
  // "deadline-exceeded"); a logical refusal marked otherwise is turned into "internal".
  bool transient = false;
};

inline CallError call_error(CallStatus status, std::string message, nlohmann::json details = nullptr) {
  return {status, std::move(message), std::move(details), false};
}

// A result value or an error.
class CallOutcome {
 public:
  CallOutcome(nlohmann::json result) : state_(std::move(result)) {}  // NOLINT: implicit on purpose
  CallOutcome(CallError error) : state_(std::move(error)) {}         // NOLINT: implicit on purpose

  bool ok() const { return state_.index() == 0; }
  const nlohmann::json& result() const { return std::get<0>(state_); }
  const CallError& error() const { return std::get<1>(state_); }

 private:
  std::variant<nlohmann::json, CallError> state_;
};

}  // namespace kelvari::functions
