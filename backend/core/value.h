#pragma once
// Firestore's typed values, their cross-type ordering and their equality.
//
// Ordering: null < boolean < number < timestamp < string < bytes < reference < geo point
// < array < map. Integers and doubles form one number class compared by value (NaN first,
// -0.0 == 0.0). Strings compare as UTF-8 bytes, references path segment by segment, arrays
// element-wise then by length, maps by sorted key then value then size.

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "timestamp.h"

namespace kelvari::fs {

class Value;
using Array = std::vector<Value>;
// Keys sort as UTF-8 bytes (std::string's char_traits compare unsigned), as Firestore orders them.
using Map = std::map<std::string, Value>;

struct GeoPoint {
  double latitude = 0;
  double longitude = 0;
};

// Ordered type classes; integer and double share `number`.
enum class TypeOrder { null = 0, boolean, number, timestamp, string, bytes, reference, geo_point, array, map };

class Value {
 public:
  enum class Type { null, boolean, integer, double_, timestamp, string, bytes, reference, geo_point, array, map };

  Value() = default;  // null
  static Value null() { return Value(); }
  static Value boolean(bool b);
  static Value integer(int64_t i);
  static Value number(double d);
  static Value timestamp(Timestamp t);
  static Value string(std::string s);
  static Value bytes(std::string raw);
  // A full resource name: "projects/{p}/databases/{d}/documents/...".
  static Value reference(std::string name);
  static Value geo_point(GeoPoint g);
  static Value array(Array a);
  static Value map(Map m);

  Type type() const;
  TypeOrder type_order() const;
  bool is_null() const { return type() == Type::null; }
  bool is_number() const { return type() == Type::integer || type() == Type::double_; }
  bool is_nan() const;
  bool is_array() const { return type() == Type::array; }
  bool is_map() const { return type() == Type::map; }

  // Accessors; calling the wrong one for the type is a programming error (asserts).
  bool as_boolean() const;
  int64_t as_integer() const;
  double as_double() const;
  double number_as_double() const;  // integer or double
  Timestamp as_timestamp() const;
  const std::string& as_string() const;     // string, bytes (raw) and reference payloads
  GeoPoint as_geo_point() const;
  const Array& as_array() const;
  Array& as_array();
  const Map& as_map() const;
  Map& as_map();

 private:
  struct Str { std::string s; };
  struct Bytes { std::string s; };
  struct Ref { std::string s; };
  std::variant<std::monostate, bool, int64_t, double, Timestamp, Str, Bytes, Ref, GeoPoint, Array, Map> v_;
};

// Total order over all values: negative, zero or positive.
int compare(const Value& a, const Value& b);

// Firestore equality: compare(a, b) == 0 (so 1 == 1.0, -0.0 == 0.0, NaN == NaN).
bool operator==(const Value& a, const Value& b);
inline bool operator!=(const Value& a, const Value& b) { return !(a == b); }

// Same type and same content, bit for bit where it matters (1 vs 1.0 and -0.0 vs 0.0 differ).
// Decides whether a write changed a document.
bool identical(const Value& a, const Value& b);
bool identical(const Map& a, const Map& b);

// Reference names compared segment by segment ("a/b" vs "a-c"), also used for document paths.
int compare_segments(const std::vector<std::string>& a, const std::vector<std::string>& b);
int compare_reference_names(const std::string& a, const std::string& b);

// Map comparison as for map values (used for whole documents' fields).
int compare_maps(const Map& a, const Map& b);

}  // namespace kelvari::fs
