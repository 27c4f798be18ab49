#pragma once
// proto3 JSON codec for values and field maps, as the SDK sends and accepts them:
// {"nullValue":"NULL_VALUE"}, {"booleanValue":true}, {"integerValue":"1"}, {"doubleValue":1.5}
// (or "NaN", "Infinity", "-Infinity", "-0"), {"timestampValue":"...Z"}, {"stringValue":...},
// {"bytesValue":base64}, {"referenceValue":name}, {"geoPointValue":{...}},
// {"arrayValue":{"values":[...]}}, {"mapValue":{"fields":{...}}}.
// Malformed input yields INVALID_ARGUMENT errors, never an exception or a crash.

#include <nlohmann/json.hpp>

#include "result.h"
#include "value.h"

namespace kelvari::fs {

// Deepest nesting of arrays/maps accepted from outside (Firestore allows 20 map levels).
inline constexpr int kMaxValueDepth = 100;

Result<Value> value_from_json(const nlohmann::json& j);
nlohmann::json value_to_json(const Value& v);

// The `fields` object of a Document or mapValue.
Result<Map> fields_from_json(const nlohmann::json& j);
nlohmann::json fields_to_json(const Map& m);

}  // namespace kelvari::fs
