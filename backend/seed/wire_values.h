// Builders for Firestore values in their proto3 JSON form ({"stringValue": "…"} and so on).
// The seed describes its documents in this form because it is the one every part of the
// backend already reads (REST bodies, Write streams), so the seed needs no engine internals.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace kelvari::seed::wire {

using Json = nlohmann::json;
using Time = std::chrono::sys_time<std::chrono::microseconds>;

inline Json null_value() { return Json{{"nullValue", "NULL_VALUE"}}; }
inline Json boolean(bool b) { return Json{{"booleanValue", b}}; }
inline Json integer(std::int64_t n) { return Json{{"integerValue", std::to_string(n)}}; }
inline Json real(double d) { return Json{{"doubleValue", d}}; }
inline Json string(std::string_view s) { return Json{{"stringValue", std::string(s)}}; }
Json timestamp(Time t);
inline Json timestamp(std::chrono::sys_days d) { return timestamp(Time{d}); }

// A number the way the web SDK encodes a JS number: whole values as integers.
Json js_number(double d);

Json array(std::vector<Json> values);
Json strings(const std::vector<std::string>& values);
// `fields` is an object of name → value; the result is {"mapValue": {"fields": …}}.
Json map(Json fields);

// "2026-12-20T10:15:00.000000Z": six fraction digits, UTC.
std::string rfc3339(Time t);

}  // namespace kelvari::seed::wire
