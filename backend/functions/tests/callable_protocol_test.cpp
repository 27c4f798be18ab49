#include <gtest/gtest.h>

#include "functions/callable_protocol.h"

namespace kelvari::functions {
namespace {

using nlohmann::json;

TEST(CallableProtocol, DecodesRequests) {
  struct Case {
    const char* body;
    bool ok;
    json data;
  };
  const Case cases[] = {
      {R"({"data":{"a":1,"d":"1970-01-01T00:00:00.000Z","u":null,"arr":[1,2]}})", true,
       json{{"a", 1}, {"d", "1970-01-01T00:00:00.000Z"}, {"u", nullptr}, {"arr", {1, 2}}}},
      {R"({"data":null})", true, nullptr},
      {R"({"data":{"n":{"@type":"type.googleapis.com/google.protobuf.Int64Value","value":"9007199254740993"}}})", true,
       json{{"n", std::int64_t{9007199254740993}}}},
      {R"({"data":[{"@type":"type.googleapis.com/google.protobuf.UInt64Value","value":"18446744073709551615"}]})", true,
       json::array({std::uint64_t{18446744073709551615ull}})},
      {R"({"data":{"@type":"type.googleapis.com/google.protobuf.Int64Value","value":"12x"}})", false, nullptr},
      {R"({"data":{"@type":"type.googleapis.com/google.protobuf.Any","value":"1"}})", false, nullptr},
      {R"({"nodata":1})", false, nullptr},
      {R"([1,2])", false, nullptr},
      {R"({"data":)", false, nullptr},
      {"", false, nullptr},
  };
  for (const auto& c : cases) {
    DecodedCall d = decode_call_request(c.body);
    EXPECT_EQ(d.ok, c.ok) << c.body;
    if (d.ok) EXPECT_EQ(d.data, c.data) << c.body;
    if (!d.ok) EXPECT_EQ(d.error.status, CallStatus::invalid_argument) << c.body;
  }
}

TEST(CallableProtocol, EncodesResultsWithLargeIntegersWrapped) {
  EncodedResponse r = encode_call_response(json{{"small", 5}, {"big", std::int64_t{1} << 60}, {"w", int64_value(-3)}});
  EXPECT_EQ(r.http_status, 200);
  json body = json::parse(r.body);
  EXPECT_EQ(body["result"]["small"], 5);
  EXPECT_EQ(body["result"]["big"]["@type"], kInt64Type);
  EXPECT_EQ(body["result"]["big"]["value"], "1152921504606846976");
  EXPECT_EQ(body["result"]["w"]["value"], "-3");
}

TEST(CallableProtocol, EncodesEveryErrorStatus) {
  struct Case {
    CallStatus status;
    const char* name;
    int http;
  };
  const Case cases[] = {
      {CallStatus::cancelled, "CANCELLED", 499},          {CallStatus::unknown, "UNKNOWN", 500},
      {CallStatus::invalid_argument, "INVALID_ARGUMENT", 400}, {CallStatus::not_found, "NOT_FOUND", 404},
      {CallStatus::already_exists, "ALREADY_EXISTS", 409}, {CallStatus::permission_denied, "PERMISSION_DENIED", 403},
      {CallStatus::unauthenticated, "UNAUTHENTICATED", 401}, {CallStatus::resource_exhausted, "RESOURCE_EXHAUSTED", 429},
      {CallStatus::failed_precondition, "FAILED_PRECONDITION", 400}, {CallStatus::aborted, "ABORTED", 409},
      {CallStatus::out_of_range, "OUT_OF_RANGE", 400},     {CallStatus::unimplemented, "UNIMPLEMENTED", 501},
      {CallStatus::internal, "INTERNAL", 500},            {CallStatus::data_loss, "DATA_LOSS", 500},
  };
  for (const auto& c : cases) {
    EncodedResponse r = encode_call_response(call_error(c.status, "nope", json{{"why", "test"}}));
    json body = json::parse(r.body);
    EXPECT_EQ(r.http_status, c.http) << c.name;
    EXPECT_EQ(body["error"]["status"], c.name);
    EXPECT_EQ(body["error"]["message"], "nope");
    EXPECT_EQ(body["error"]["details"]["why"], "test");
    EXPECT_EQ(call_status_from_name(c.name), c.status);
  }
}

TEST(CallableProtocol, LogicalRefusalsNeverLookRetryable) {
  struct Case {
    CallError in;
    const char* status;
    const char* message;
  };
  const Case cases[] = {
      {call_error(CallStatus::unavailable, "plus de place"), "INTERNAL", "plus de place"},
      {call_error(CallStatus::deadline_exceeded, "trop tard"), "INTERNAL", "trop tard"},
      {call_error(CallStatus::failed_precondition, "network offline"), "FAILED_PRECONDITION", "réseau hors ligne"},
      {CallError{CallStatus::unavailable, "offline", nullptr, /*transient=*/true}, "UNAVAILABLE", "offline"},
  };
  for (const auto& c : cases) {
    json body = json::parse(encode_call_response(c.in).body);
    EXPECT_EQ(body["error"]["status"], c.status) << c.in.message;
    EXPECT_EQ(body["error"]["message"], c.message);
  }
}

}  // namespace
}  // namespace kelvari::functions
