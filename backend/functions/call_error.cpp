#include "functions/call_error.h"

#include <array>
#include <utility>

namespace kelvari::functions {

namespace {
struct StatusInfo {
  CallStatus status;
  std::string_view name;
  int http;
};
constexpr std::array<StatusInfo, 16> kStatuses = {{
    {CallStatus::cancelled, "CANCELLED", 499},
    {CallStatus::unknown, "UNKNOWN", 500},
    {CallStatus::invalid_argument, "INVALID_ARGUMENT", 400},
    {CallStatus::deadline_exceeded, "DEADLINE_EXCEEDED", 504},
    {CallStatus::not_found, "NOT_FOUND", 404},
    {CallStatus::already_exists, "ALREADY_EXISTS", 409},
    {CallStatus::permission_denied, "PERMISSION_DENIED", 403},
    {CallStatus::unauthenticated, "UNAUTHENTICATED", 401},
    {CallStatus::resource_exhausted, "RESOURCE_EXHAUSTED", 429},
    {CallStatus::failed_precondition, "FAILED_PRECONDITION", 400},
    {CallStatus::aborted, "ABORTED", 409},
    {CallStatus::out_of_range, "OUT_OF_RANGE", 400},
    {CallStatus::unimplemented, "UNIMPLEMENTED", 501},
    {CallStatus::internal, "INTERNAL", 500},
    {CallStatus::unavailable, "UNAVAILABLE", 503},
    {CallStatus::data_loss, "DATA_LOSS", 500},
}};
}  // namespace

std::string_view call_status_name(CallStatus status) {
  for (const auto& s : kStatuses)
    if (s.status == status) return s.name;
  return "INTERNAL";
}

std::optional<CallStatus> call_status_from_name(std::string_view name) {
  for (const auto& s : kStatuses)
    if (s.name == name) return s.status;
  return std::nullopt;
}

int call_status_http(CallStatus status) {
  for (const auto& s : kStatuses)
    if (s.status == status) return s.http;
  return 500;
}

}  // namespace kelvari::functions
