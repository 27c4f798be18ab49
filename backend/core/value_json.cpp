/*
 * Translates between proto3 JSON and the in-memory Value and Map types, in both directions.
 * value_from_json and fields_from_json start the recursive pair decode and decode_fields, which
 * call each other for nested maps and pass a depth counter down. Scalar bodies go through
 * parse_int64, parse_double and parse_timestamp, which return nullopt on bad input; decode turns
 * that into an INVALID_ARGUMENT result naming the kind. A failure in a nested value is passed
 * straight up, so a caller gets a complete value or an error. Encoding mirrors this, with
 * value_to_json and fields_to_json recursing into each other.
 */
#include "value_json.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "base64.h"

namespace kelvari::fs {
namespace {

using nlohmann::json;

Status bad(std::string what) { return invalid_argument("Invalid value: " + std::move(what)); }

// Accepts a JSON integer, a float with no fraction, or a decimal string, since proto3 JSON writes
// int64 as a string. So 5, 5.0 and "5" give 5, while 5.5, "5x" and "" give nullopt.
std::optional<int64_t> parse_int64(const json& j) {
  if (j.is_number_integer()) {
    if (j.is_number_unsigned()) {
      const auto u = j.get<uint64_t>();
      if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
      return static_cast<int64_t>(u);
    }
    return j.get<int64_t>();
  }
  if (j.is_number_float()) {
    const double d = j.get<double>();
    // The upper bound is exclusive because 2^63 is representable as a double but the int64
    // maximum, 2^63 - 1, is not; casting an out-of-range double is undefined. NaN fails here too,
    // as it differs from its own truncation.
    if (std::trunc(d) != d || d < -9223372036854775808.0 || d >= 9223372036854775808.0) return std::nullopt;
    return static_cast<int64_t>(d);
  }
  if (!j.is_string()) return std::nullopt;
  const auto& s = j.get_ref<const std::string&>();
  int64_t out = 0;
  const char* first = s.data();
  const char* last = s.data() + s.size();
  // from_chars does not accept a leading plus sign, so it is stepped over first.
  if (first != last && *first == '+') ++first;
  const auto [ptr, ec] = std::from_chars(first, last, out);
  // An overflowing string sets ec, and ptr short of last means trailing text, as in "12abc".
  if (ec != std::errc() || ptr != last || first == last) return std::nullopt;
  return out;
}

std::optional<double> parse_double(const json& j) {
  if (j.is_number()) return j.get<double>();
  if (!j.is_string()) return std::nullopt;
  const auto& s = j.get_ref<const std::string&>();
  if (s == "NaN") return std::numeric_limits<double>::quiet_NaN();
  if (s == "Infinity") return std::numeric_limits<double>::infinity();
  if (s == "-Infinity") return -std::numeric_limits<double>::infinity();
  double out = 0;
  const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  if (ec != std::errc() || ptr != s.data() + s.size() || s.empty()) return std::nullopt;
  return out;
}

std::optional<Timestamp> parse_timestamp(const json& j) {
  if (j.is_string()) return parse_rfc3339(j.get_ref<const std::string&>());
  if (!j.is_object()) return std::nullopt;
  Timestamp t;
  if (auto it = j.find("seconds"); it != j.end()) {
    auto s = parse_int64(*it);
    if (!s) return std::nullopt;
    t.seconds = *s;
  }
  if (auto it = j.find("nanos"); it != j.end()) {
    auto n = parse_int64(*it);
    // nanos count forward from seconds, so half a second before the epoch is seconds -1 with nanos
    // 500000000.
    if (!n || *n < 0 || *n > 999'999'999) return std::nullopt;
    t.nanos = static_cast<int32_t>(*n);
  }
  return t;
}

Result<Value> decode(const json& j, int depth);

// Members are decoded one level deeper than the map that holds them; a null fields object stands
// for an empty map.
Result<Map> decode_fields(const json& j, int depth) {
  if (j.is_null()) return Map{};
  if (!j.is_object()) return bad("fields must be an object");
  Map out;
  for (auto it = j.begin(); it != j.end(); ++it) {
    auto v = decode(it.value(), depth + 1);
    if (!v) return v.error();
    out.emplace(it.key(), std::move(v).value());
  }
  return out;
}

Result<Value> decode(const json& j, int depth) {
  // Bounds the recursion, and with it the stack. The outermost value has depth 0, so depth 100
  // still decodes and 101 is refused.
  if (depth > kMaxValueDepth) return bad("nested too deeply");
  if (!j.is_object() || j.size() != 1) return bad("expected an object with exactly one value kind");
  const auto first = j.begin();
  const std::string& key = first.key();
  const json& body = first.value();
  if (key == "nullValue") return Value::null();
  if (key == "booleanValue") {
    if (!body.is_boolean()) return bad("booleanValue must be true or false");
    return Value::boolean(body.get<bool>());
  }
  if (key == "integerValue") {
    auto i = parse_int64(body);
    if (!i) return bad("integerValue must be a 64-bit integer");
    return Value::integer(*i);
  }
  if (key == "doubleValue") {
    auto d = parse_double(body);
    if (!d) return bad("doubleValue must be a number");
    return Value::number(*d);
  }
  if (key == "timestampValue") {
    auto t = parse_timestamp(body);
    if (!t) return bad("timestampValue must be an RFC 3339 time");
    return Value::timestamp(*t);
  }
  if (key == "stringValue") {
    if (!body.is_string()) return bad("stringValue must be a string");
    return Value::string(body.get<std::string>());
  }
  if (key == "bytesValue") {
    if (!body.is_string()) return bad("bytesValue must be a base64 string");
    auto raw = base64_decode(body.get_ref<const std::string&>());
    if (!raw) return bad("bytesValue must be a base64 string");
    return Value::bytes(std::move(*raw));
  }
  if (key == "referenceValue") {
    if (!body.is_string()) return bad("referenceValue must be a string");
    return Value::reference(body.get<std::string>());
  }
  if (key == "geoPointValue") {
    if (!body.is_object()) return bad("geoPointValue must be an object");
    GeoPoint g;
    for (auto [name, field] : {std::pair{"latitude", &g.latitude}, std::pair{"longitude", &g.longitude}}) {
      auto it = body.find(name);
      if (it == body.end()) continue;
      auto d = parse_double(*it);
      if (!d) return bad(std::string("geoPointValue.") + name + " must be a number");
      *field = *d;
    }
    // Written as a negated in-range test so that NaN, which parse_double accepts as a string, is
    // refused: ordering comparisons with it are false.
    if (!(g.latitude >= -90 && g.latitude <= 90) || !(g.longitude >= -180 && g.longitude <= 180))
      return bad("geoPointValue out of range");
    return Value::geo_point(g);
  }
  if (key == "arrayValue") {
    if (!body.is_object()) return bad("arrayValue must be an object");
    Array out;
    // Proto3 JSON omits empty lists, so absent or null values decode as an empty array.
    if (auto it = body.find("values"); it != body.end() && !it->is_null()) {
      if (!it->is_array()) return bad("arrayValue.values must be an array");
      out.reserve(it->size());
      for (const auto& e : *it) {
        auto v = decode(e, depth + 1);
        if (!v) return v.error();
        out.push_back(std::move(v).value());
      }
    }
    return Value::array(std::move(out));
  }
  if (key == "mapValue") {
    if (!body.is_object()) return bad("mapValue must be an object");
    auto it = body.find("fields");
    if (it == body.end()) return Value::map({});
    // Passes depth unchanged because decode_fields adds the one level itself; adding it here too
    // would count a map twice.
    auto m = decode_fields(*it, depth);
    if (!m) return m.error();
    return Value::map(std::move(m).value());
  }
  return bad("unknown value kind \"" + key + "\"");
}

json encode_double(double d) {
  // JSON has no literals for NaN and the infinities, so they become the strings parse_double reads
  // back.
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
  return d;
}

}  // namespace

Result<Value> value_from_json(const json& j) { return decode(j, 0); }

Result<Map> fields_from_json(const json& j) { return decode_fields(j, 0); }

json fields_to_json(const Map& m) {
  json out = json::object();
  for (const auto& [k, v] : m) out[k] = value_to_json(v);
  return out;
}

json value_to_json(const Value& v) {
  switch (v.type()) {
    case Value::Type::null: return {{"nullValue", "NULL_VALUE"}};
    case Value::Type::boolean: return {{"booleanValue", v.as_boolean()}};
    // Sent as a string because JSON readers that hold numbers as doubles lose precision above
    // 2^53: 9007199254740993 would become 9007199254740992.
    case Value::Type::integer: return {{"integerValue", std::to_string(v.as_integer())}};
    case Value::Type::double_: return {{"doubleValue", encode_double(v.as_double())}};
    case Value::Type::timestamp: return {{"timestampValue", format_rfc3339(v.as_timestamp())}};
    case Value::Type::string: return {{"stringValue", v.as_string()}};
    case Value::Type::bytes: return {{"bytesValue", base64_encode(v.as_string())}};
    case Value::Type::reference: return {{"referenceValue", v.as_string()}};
    case Value::Type::geo_point:
      return {{"geoPointValue", {{"latitude", v.as_geo_point().latitude}, {"longitude", v.as_geo_point().longitude}}}};
    case Value::Type::array: {
      json values = json::array();
      for (const auto& e : v.as_array()) values.push_back(value_to_json(e));
      json body = json::object();
      if (!values.empty()) body["values"] = std::move(values);
      return {{"arrayValue", std::move(body)}};
    }
    case Value::Type::map: return {{"mapValue", {{"fields", fields_to_json(v.as_map())}}}};
  }
  return {{"nullValue", "NULL_VALUE"}};
}

}  // namespace kelvari::fs
