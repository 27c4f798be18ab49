/*
 * Builds tagged values and defines two relations over them: compare, an order across all types,
 * and identical, which also tells representations apart. compare first ranks the type class and
 * only on a tie goes to the comparison for that class; arrays, maps and vectors call compare again
 * on their contents, so the rules apply at any depth. The helpers return -1, 0 or 1, and the first
 * non-zero result is passed straight up as the answer. operator== rests on compare, so a change to
 * the order also changes equality.
 */
#include "value.h"

#include <cassert>
#include <cmath>
#include <cstring>
#include <string_view>

namespace kelvari::fs {

Value Value::boolean(bool b) { Value v; v.v_ = b; return v; }
Value Value::integer(int64_t i) { Value v; v.v_ = i; return v; }
Value Value::number(double d) { Value v; v.v_ = d; return v; }
Value Value::timestamp(Timestamp t) { Value v; v.v_ = t; return v; }
// Str, Bytes and Ref wrap the same std::string so that the variant can tell the three apart; the
// type assigned here picks the alternative.
Value Value::string(std::string s) { Value v; v.v_ = Str{std::move(s)}; return v; }
Value Value::bytes(std::string raw) { Value v; v.v_ = Bytes{std::move(raw)}; return v; }
Value Value::reference(std::string name) { Value v; v.v_ = Ref{std::move(name)}; return v; }
Value Value::geo_point(GeoPoint g) { Value v; v.v_ = g; return v; }
Value Value::array(Array a) { Value v; v.v_ = std::move(a); return v; }
Value Value::map(Map m) { Value v; v.v_ = std::move(m); return v; }

// Valid only while the enumerators of Type and the alternatives of v_ stay in the same order; a
// new type must go into both at the same place.
Value::Type Value::type() const { return static_cast<Type>(v_.index()); }

TypeOrder Value::type_order() const {
  switch (type()) {
    case Type::null: return TypeOrder::null;
    case Type::boolean: return TypeOrder::boolean;
    case Type::integer:
    case Type::double_: return TypeOrder::number;
    case Type::timestamp: return TypeOrder::timestamp;
    case Type::string: return TypeOrder::string;
    case Type::bytes: return TypeOrder::bytes;
    case Type::reference: return TypeOrder::reference;
    case Type::geo_point: return TypeOrder::geo_point;
    case Type::array: return TypeOrder::array;
    case Type::map: return TypeOrder::map;
  }
  return TypeOrder::null;
}

bool Value::is_nan() const { return type() == Type::double_ && std::isnan(std::get<double>(v_)); }
bool Value::as_boolean() const { return std::get<bool>(v_); }
int64_t Value::as_integer() const { return std::get<int64_t>(v_); }
double Value::as_double() const { return std::get<double>(v_); }
// Rounds large integers: 9007199254740993 becomes 9007199254740992. The comparisons below don't
// use it.
double Value::number_as_double() const {
  return type() == Type::integer ? static_cast<double>(as_integer()) : as_double();
}
Timestamp Value::as_timestamp() const { return std::get<Timestamp>(v_); }
const std::string& Value::as_string() const {
  switch (type()) {
    case Type::string: return std::get<Str>(v_).s;
    case Type::bytes: return std::get<Bytes>(v_).s;
    default: return std::get<Ref>(v_).s;
  }
}
GeoPoint Value::as_geo_point() const { return std::get<GeoPoint>(v_); }
const Array& Value::as_array() const { return std::get<Array>(v_); }
Array& Value::as_array() { return std::get<Array>(v_); }
const Map& Value::as_map() const { return std::get<Map>(v_); }
Map& Value::as_map() { return std::get<Map>(v_); }

namespace {

template <class T>
int three_way(const T& a, const T& b) { return a < b ? -1 : (b < a ? 1 : 0); }

// NaN sorts before every other number and equals itself; -0.0 equals 0.0.
int compare_doubles(double a, double b) {
  // NaN must be settled first: < is false both ways for it, so three_way would call it equal to
  // every number.
  const bool an = std::isnan(a), bn = std::isnan(b);
  if (an || bn) return an && bn ? 0 : (an ? -1 : 1);
  return three_way(a, b);
}

// Exact comparison of a double with an int64 (no rounding of the integer).
int compare_double_int(double d, int64_t i) {
  if (std::isnan(d)) return -1;
  // The bounds are -2^63 and 2^63, both exact as doubles. Values outside them would make the cast
  // to int64_t undefined; the infinities are settled here too.
  if (d < -9223372036854775808.0) return -1;
  if (d >= 9223372036854775808.0) return 1;
  const double t = std::trunc(d);
  const int64_t ti = static_cast<int64_t>(t);
  // With equal whole parts the fraction decides: -1.5 against -1 truncates to -1 and leaves -0.5,
  // so the double is smaller.
  if (ti != i) return three_way(ti, i);
  return three_way(d - t, 0.0);
}

int compare_numbers(const Value& a, const Value& b) {
  const bool ai = a.type() == Value::Type::integer, bi = b.type() == Value::Type::integer;
  if (ai && bi) return three_way(a.as_integer(), b.as_integer());
  if (!ai && !bi) return compare_doubles(a.as_double(), b.as_double());
  // The arguments are swapped here, so the sign is turned round.
  if (ai) return -compare_double_int(b.as_double(), a.as_integer());
  return compare_double_int(a.as_double(), b.as_integer());
}

int compare_bytes(std::string_view a, std::string_view b) {
  // char_traits<char> compares as unsigned bytes, so 0xC3 sorts above 'z', and a prefix sorts
  // before the longer text.
  const int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Legacy numeric ids "__id123__" sort numerically before every other segment.
bool legacy_numeric_id(std::string_view s, int64_t& out) {
  if (s.size() < 7 || s.substr(0, 4) != "__id" || s.substr(s.size() - 2) != "__") return false;
  const std::string_view digits = s.substr(4, s.size() - 6);
  // 18 digits stay below 10^18, so n can't overflow int64_t; longer ids are compared as plain
  // bytes.
  if (digits.empty() || digits.size() > 18) return false;
  size_t i = 0;
  const bool neg = digits[0] == '-';
  if (neg) i = 1;
  if (i == digits.size()) return false;
  int64_t n = 0;
  for (; i < digits.size(); ++i) {
    if (digits[i] < '0' || digits[i] > '9') return false;
    n = n * 10 + (digits[i] - '0');
  }
  out = neg ? -n : n;
  return true;
}

int compare_segment(std::string_view a, std::string_view b) {
  int64_t na, nb;
  const bool la = legacy_numeric_id(a, na), lb = legacy_numeric_id(b, nb);
  if (la && lb) return three_way(na, nb);
  if (la != lb) return la ? -1 : 1;
  return compare_bytes(a, b);
}

// Only the tag is checked; "value" may be missing or not an array, which compare_vectors allows
// for.
bool is_vector(const Value& v) {
  if (!v.is_map()) return false;
  const auto& m = v.as_map();
  auto it = m.find("__type__");
  return it != m.end() && it->second.type() == Value::Type::string && it->second.as_string() == "__vector__";
}

// Rank of the type class; vectors (maps tagged "__vector__") sit between arrays and maps.
int rank(const Value& v) {
  const int base = static_cast<int>(v.type_order());
  // map is the last class, so base + 1 collides with no other rank.
  if (v.type_order() == TypeOrder::map) return is_vector(v) ? base + 0 : base + 1;
  return base;
}

const Value* vector_elements(const Value& v) {
  auto it = v.as_map().find("value");
  return it == v.as_map().end() ? nullptr : &it->second;
}

int compare_vectors(const Value& a, const Value& b) {
  const Value* ea = vector_elements(a);
  const Value* eb = vector_elements(b);
  const size_t la = ea && ea->is_array() ? ea->as_array().size() : 0;
  const size_t lb = eb && eb->is_array() ? eb->as_array().size() : 0;
  // Length comes before content: [9] sorts before [1, 2]. A missing or non-array "value" counts as
  // length 0.
  if (la != lb) return three_way(la, lb);
  // If one is missing, both lengths are 0 here; the missing one sorts first, and two missing ones
  // are equal.
  if (!ea || !eb) return three_way(ea != nullptr, eb != nullptr);
  return compare(*ea, *eb);
}

int compare_arrays(const Array& a, const Array& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i)
    if (int c = compare(a[i], b[i])) return c;
  return three_way(a.size(), b.size());
}

std::vector<std::string_view> split_name(std::string_view s) {
  std::vector<std::string_view> out;
  size_t start = 0;
  while (true) {
    const size_t slash = s.find('/', start);
    // The pieces are views into s, so the name must outlive the result. Empty pieces are kept:
    // "a/" gives "a" and "".
    out.push_back(s.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return out;
}

}  // namespace

int compare_maps(const Map& a, const Map& b) {
  auto ia = a.begin(), ib = b.begin();
  for (; ia != a.end() && ib != b.end(); ++ia, ++ib) {
    // The first differing key or value decides before size does: {a: 1, b: 0} sorts before {a: 2},
    // but after {a: 1}.
    if (int c = compare_bytes(ia->first, ib->first)) return c;
    if (int c = compare(ia->second, ib->second)) return c;
  }
  return three_way(a.size(), b.size());
}

int compare_segments(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i)
    if (int c = compare_segment(a[i], b[i])) return c;
  return three_way(a.size(), b.size());
}

int compare_reference_names(const std::string& a, const std::string& b) {
  // Splitting matters because '-' (0x2D) is below '/' (0x2F): as whole strings "a-/b" would sort
  // before "a/b", but the segment "a" is a prefix of "a-" and comes first.
  const auto sa = split_name(a), sb = split_name(b);
  const size_t n = std::min(sa.size(), sb.size());
  for (size_t i = 0; i < n; ++i)
    if (int c = compare_segment(sa[i], sb[i])) return c;
  return three_way(sa.size(), sb.size());
}

int compare(const Value& a, const Value& b) {
  // Equal ranks mean the same class, and for maps that both are vectors or neither is, so testing
  // a alone is enough in the map case.
  const int ra = rank(a), rb = rank(b);
  if (ra != rb) return three_way(ra, rb);
  switch (a.type_order()) {
    case TypeOrder::null: return 0;
    case TypeOrder::boolean: return three_way(a.as_boolean(), b.as_boolean());
    case TypeOrder::number: return compare_numbers(a, b);
    case TypeOrder::timestamp: return three_way(a.as_timestamp(), b.as_timestamp()) ;
    case TypeOrder::string:
    case TypeOrder::bytes: return compare_bytes(a.as_string(), b.as_string());
    case TypeOrder::reference: return compare_reference_names(a.as_string(), b.as_string());
    case TypeOrder::geo_point: {
      if (int c = compare_doubles(a.as_geo_point().latitude, b.as_geo_point().latitude)) return c;
      return compare_doubles(a.as_geo_point().longitude, b.as_geo_point().longitude);
    }
    case TypeOrder::array: return compare_arrays(a.as_array(), b.as_array());
    case TypeOrder::map: return is_vector(a) ? compare_vectors(a, b) : compare_maps(a.as_map(), b.as_map());
  }
  return 0;
}

bool operator==(const Value& a, const Value& b) { return compare(a, b) == 0; }

bool identical(const Map& a, const Map& b) {
  if (a.size() != b.size()) return false;
  for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib)
    if (ia->first != ib->first || !identical(ia->second, ib->second)) return false;
  return true;
}

bool identical(const Value& a, const Value& b) {
  // Unlike in compare, integer 1 and double 1.0 part here, also when nested in arrays or maps.
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case Value::Type::null: return true;
    case Value::Type::boolean: return a.as_boolean() == b.as_boolean();
    case Value::Type::integer: return a.as_integer() == b.as_integer();
    case Value::Type::double_: {
      const double x = a.as_double(), y = b.as_double();
      // All NaNs count as the same whatever their bits; other doubles are compared by their bits,
      // which separates -0.0 from 0.0.
      if (std::isnan(x) || std::isnan(y)) return std::isnan(x) && std::isnan(y);
      return std::memcmp(&x, &y, sizeof x) == 0;
    }
    case Value::Type::timestamp: return a.as_timestamp() == b.as_timestamp();
    case Value::Type::string:
    case Value::Type::bytes:
    case Value::Type::reference: return a.as_string() == b.as_string();
    case Value::Type::geo_point:
      return a.as_geo_point().latitude == b.as_geo_point().latitude &&
             a.as_geo_point().longitude == b.as_geo_point().longitude;
    case Value::Type::array: {
      const auto &x = a.as_array(), &y = b.as_array();
      if (x.size() != y.size()) return false;
      for (size_t i = 0; i < x.size(); ++i)
        if (!identical(x[i], y[i])) return false;
      return true;
    }
    case Value::Type::map: return identical(a.as_map(), b.as_map());
  }
  return false;
}

}  // namespace kelvari::fs
