#pragma once
// The callable wire format: POST {"data": v} → 200 {"result": v}, or an error status with
// {"error": {"status": NAME, "message": text, "details": v}}. 64-bit integers travel as
// {"@type": "type.googleapis.com/google.protobuf.Int64Value", "value": "<decimal>"} (the SDK
// turns them into numbers); plain JSON numbers are accepted too.
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "functions/call_error.h"

namespace kelvari::functions {

inline constexpr std::string_view kInt64Type = "type.googleapis.com/google.protobuf.Int64Value";
inline constexpr std::string_view kUInt64Type = "type.googleapis.com/google.protobuf.UInt64Value";

// The wrapper for a 64-bit integer, for results that must keep every digit.
nlohmann::json int64_value(std::int64_t v);

struct DecodedCall {
  bool ok = false;
  nlohmann::json data;  // on success; Int64 wrappers turned into integers
  CallError error;      // otherwise (INVALID_ARGUMENT)
};
// Parses a request body.
DecodedCall decode_call_request(std::string_view body);

// Response body and HTTP status for an outcome. Integers beyond ±2^53 are sent as Int64
// wrappers. Errors that must not look transient or network-related are corrected here (see
// CallError::transient).
struct EncodedResponse {
  int http_status = 200;
  std::string body;
};
EncodedResponse encode_call_response(const CallOutcome& outcome);

// Applies the rule that logical refusals never look like something the client should retry.
CallError sanitize_refusal(CallError error);

}  // namespace kelvari::functions
