#include "functions/callable_protocol.h"

#include <charconv>

namespace kelvari::functions {

namespace {

constexpr std::int64_t kMaxSafeInteger = 9007199254740991;  // 2^53 - 1

// Turns Int64/UInt64 wrappers into integers, recursively; other "@type" objects are refused so
// that nothing special slips through as a plain map.
bool unwrap(nlohmann::json& v, std::string& error, int depth) {
  if (depth > 100) {
    error = "Request data is nested too deeply.";
    return false;
  }
  if (v.is_array()) {
    for (auto& e : v)
      if (!unwrap(e, error, depth + 1)) return false;
    return true;
  }
  if (!v.is_object()) return true;
  auto type = v.find("@type");
  if (type != v.end()) {
    auto value = v.find("value");
    bool is_int = type->is_string() && (*type == kInt64Type || *type == kUInt64Type);
    if (!is_int || value == v.end() || !value->is_string()) {
      error = "Unsupported typed value in request data.";
      return false;
    }
    const std::string& text = value->get_ref<const std::string&>();
    if (*type == kInt64Type) {
      std::int64_t n = 0;
      auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
      if (ec != std::errc() || p != text.data() + text.size()) {
        error = "Invalid Int64 value in request data.";
        return false;
      }
      v = n;
    } else {
      std::uint64_t n = 0;
      auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
      if (ec != std::errc() || p != text.data() + text.size()) {
        error = "Invalid UInt64 value in request data.";
        return false;
      }
      v = n;
    }
    return true;
  }
  for (auto& [k, e] : v.items())
    if (!unwrap(e, error, depth + 1)) return false;
  return true;
}

nlohmann::json wrap_large(const nlohmann::json& v) {
  if (v.is_number_integer() && !v.is_number_unsigned()) {
    auto n = v.get<std::int64_t>();
    if (n > kMaxSafeInteger || n < -kMaxSafeInteger) return int64_value(n);
    return v;
  }
  if (v.is_number_unsigned()) {
    auto n = v.get<std::uint64_t>();
    if (n > static_cast<std::uint64_t>(kMaxSafeInteger))
      return {{"@type", kUInt64Type}, {"value", std::to_string(n)}};
    return v;
  }
  if (v.is_array()) {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& e : v) out.push_back(wrap_large(e));
    return out;
  }
  if (v.is_object()) {
    // An Int64 wrapper built by the handler passes as is.
    if (v.contains("@type")) return v;
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [k, e] : v.items()) out[k] = wrap_large(e);
    return out;
  }
  return v;
}

bool contains_word(const std::string& text, std::string_view word) { return text.find(word) != std::string::npos; }

}  // namespace

nlohmann::json int64_value(std::int64_t v) { return {{"@type", kInt64Type}, {"value", std::to_string(v)}}; }

DecodedCall decode_call_request(std::string_view body) {
  DecodedCall out;
  auto parsed = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded() || !parsed.is_object() || !parsed.contains("data")) {
    out.error = call_error(CallStatus::invalid_argument, "Bad Request: the body must be a JSON object with a \"data\" field.");
    return out;
  }
  nlohmann::json data = std::move(parsed["data"]);
  std::string error;
  if (!unwrap(data, error, 0)) {
    out.error = call_error(CallStatus::invalid_argument, error);
    return out;
  }
  out.ok = true;
  out.data = std::move(data);
  return out;
}

CallError sanitize_refusal(CallError e) {
  if (e.transient) return e;
  if (e.status == CallStatus::unavailable || e.status == CallStatus::deadline_exceeded) e.status = CallStatus::internal;
  // The client retries any failure whose message mentions the network or being offline.
  if (contains_word(e.message, "network") || contains_word(e.message, "offline")) {
    for (auto [word, repl] : {std::pair{"network", "réseau"}, std::pair{"offline", "hors ligne"}}) {
      for (size_t at = e.message.find(word); at != std::string::npos; at = e.message.find(word, at))
        e.message.replace(at, std::string_view(word).size(), repl);
    }
  }
  return e;
}

EncodedResponse encode_call_response(const CallOutcome& outcome) {
  if (outcome.ok()) {
    nlohmann::json body = {{"result", wrap_large(outcome.result())}};
    return {200, body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
  }
  CallError e = sanitize_refusal(outcome.error());
  nlohmann::json err = {{"status", call_status_name(e.status)}, {"message", e.message}};
  if (!e.details.is_null()) err["details"] = wrap_large(e.details);
  nlohmann::json body = {{"error", err}};
  return {call_status_http(e.status), body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
}

}  // namespace kelvari::functions
