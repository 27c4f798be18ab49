#include "value_codec.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "../core/field_path.h"

namespace kelvari::fs {
namespace {

// ---- exact binary form -------------------------------------------------------------------

enum Tag : uint8_t { kNull, kFalse, kTrue, kInt, kDouble, kTime, kString, kBytes, kRef, kGeo, kArray, kMap };
constexpr int kMaxDecodeDepth = 200;

void put_varint(std::string& out, uint64_t v) {
  while (v >= 0x80) {
    out += static_cast<char>((v & 0x7F) | 0x80);
    v >>= 7;
  }
  out += static_cast<char>(v);
}

uint64_t zigzag(int64_t v) { return (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63); }
int64_t unzigzag(uint64_t v) { return static_cast<int64_t>(v >> 1) ^ -static_cast<int64_t>(v & 1); }

void put_double(std::string& out, double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, 8);
  for (int i = 0; i < 8; ++i) out += static_cast<char>((bits >> (8 * i)) & 0xFF);
}

void put_string(std::string& out, const std::string& s) {
  put_varint(out, s.size());
  out += s;
}

void encode_value(std::string& out, const Value& v);

void encode_map(std::string& out, const Map& m) {
  put_varint(out, m.size());
  for (const auto& [k, v] : m) {
    put_string(out, k);
    encode_value(out, v);
  }
}

void encode_value(std::string& out, const Value& v) {
  switch (v.type()) {
    case Value::Type::null: out += char(kNull); break;
    case Value::Type::boolean: out += char(v.as_boolean() ? kTrue : kFalse); break;
    case Value::Type::integer: out += char(kInt); put_varint(out, zigzag(v.as_integer())); break;
    case Value::Type::double_: out += char(kDouble); put_double(out, v.as_double()); break;
    case Value::Type::timestamp:
      out += char(kTime);
      put_varint(out, zigzag(v.as_timestamp().seconds));
      put_varint(out, static_cast<uint64_t>(v.as_timestamp().nanos));
      break;
    case Value::Type::string: out += char(kString); put_string(out, v.as_string()); break;
    case Value::Type::bytes: out += char(kBytes); put_string(out, v.as_string()); break;
    case Value::Type::reference: out += char(kRef); put_string(out, v.as_string()); break;
    case Value::Type::geo_point:
      out += char(kGeo);
      put_double(out, v.as_geo_point().latitude);
      put_double(out, v.as_geo_point().longitude);
      break;
    case Value::Type::array:
      out += char(kArray);
      put_varint(out, v.as_array().size());
      for (const auto& e : v.as_array()) encode_value(out, e);
      break;
    case Value::Type::map: out += char(kMap); encode_map(out, v.as_map()); break;
  }
}

class Reader {
 public:
  explicit Reader(std::string_view s) : s_(s) {}
  bool done() const { return pos_ == s_.size(); }

  bool varint(uint64_t& v) {
    v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      if (pos_ >= s_.size()) return false;
      const auto b = static_cast<uint8_t>(s_[pos_++]);
      v |= static_cast<uint64_t>(b & 0x7F) << shift;
      if (!(b & 0x80)) return true;
    }
    return false;
  }
  bool dbl(double& d) {
    if (s_.size() - pos_ < 8) return false;
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(static_cast<uint8_t>(s_[pos_ + i])) << (8 * i);
    pos_ += 8;
    std::memcpy(&d, &bits, 8);
    return true;
  }
  bool str(std::string& out) {
    uint64_t n;
    if (!varint(n) || n > s_.size() - pos_) return false;
    out.assign(s_.substr(pos_, n));
    pos_ += n;
    return true;
  }
  bool byte(uint8_t& b) {
    if (pos_ >= s_.size()) return false;
    b = static_cast<uint8_t>(s_[pos_++]);
    return true;
  }
  size_t remaining() const { return s_.size() - pos_; }

 private:
  std::string_view s_;
  size_t pos_ = 0;
};

bool decode_value(Reader& r, Value& out, int depth);

bool decode_map(Reader& r, Map& out, int depth) {
  uint64_t n;
  if (!r.varint(n) || n > r.remaining()) return false;
  for (uint64_t i = 0; i < n; ++i) {
    std::string key;
    Value v;
    if (!r.str(key) || !decode_value(r, v, depth + 1)) return false;
    out.emplace(std::move(key), std::move(v));
  }
  return true;
}

bool decode_value(Reader& r, Value& out, int depth) {
  if (depth > kMaxDecodeDepth) return false;
  uint8_t tag;
  if (!r.byte(tag)) return false;
  uint64_t u;
  double d;
  std::string s;
  switch (tag) {
    case kNull: out = Value::null(); return true;
    case kFalse: out = Value::boolean(false); return true;
    case kTrue: out = Value::boolean(true); return true;
    case kInt:
      if (!r.varint(u)) return false;
      out = Value::integer(unzigzag(u));
      return true;
    case kDouble:
      if (!r.dbl(d)) return false;
      out = Value::number(d);
      return true;
    case kTime: {
      uint64_t nanos;
      if (!r.varint(u) || !r.varint(nanos) || nanos > 999'999'999) return false;
      out = Value::timestamp({unzigzag(u), static_cast<int32_t>(nanos)});
      return true;
    }
    case kString:
    case kBytes:
    case kRef:
      if (!r.str(s)) return false;
      out = tag == kString ? Value::string(std::move(s)) : tag == kBytes ? Value::bytes(std::move(s)) : Value::reference(std::move(s));
      return true;
    case kGeo: {
      double lat, lng;
      if (!r.dbl(lat) || !r.dbl(lng)) return false;
      out = Value::geo_point({lat, lng});
      return true;
    }
    case kArray: {
      if (!r.varint(u) || u > r.remaining()) return false;
      Array a;
      a.reserve(u);
      for (uint64_t i = 0; i < u; ++i) {
        Value e;
        if (!decode_value(r, e, depth + 1)) return false;
        a.push_back(std::move(e));
      }
      out = Value::array(std::move(a));
      return true;
    }
    case kMap: {
      Map m;
      if (!decode_map(r, m, depth)) return false;
      out = Value::map(std::move(m));
      return true;
    }
    default: return false;
  }
}

// ---- order-preserving index key ------------------------------------------------------------

// Type class bytes in Firestore's order; 0x00 stays free as the end-of-container marker.
enum KeyClass : uint8_t { kkNull = 1, kkBool, kkNumber, kkTime, kkString, kkBytes, kkRef, kkGeo, kkArray, kkVector, kkMap };

void put_be64(std::string& out, uint64_t v) {
  for (int i = 7; i >= 0; --i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Doubles mapped to unsigned integers whose order is the numeric order; -0.0 becomes 0.0.
void put_ordered_double(std::string& out, double d) {
  if (d == 0) d = 0;
  uint64_t bits;
  std::memcpy(&bits, &d, 8);
  bits = (bits & 0x8000000000000000ULL) ? ~bits : bits | 0x8000000000000000ULL;
  put_be64(out, bits);
}

void put_number(std::string& out, double d) {
  if (std::isnan(d)) {
    out += '\x01';
    return;
  }
  out += '\x02';
  put_ordered_double(out, d);
}

// Escapes 0x00 as 00 FF and ends with 00 01, so shorter strings sort first.
void put_escaped(std::string& out, std::string_view s, char terminator = '\x01') {
  for (char c : s) {
    out += c;
    if (c == '\0') out += '\xFF';
  }
  out += '\0';
  out += terminator;
}

bool is_vector(const Value& v) {
  if (!v.is_map()) return false;
  auto it = v.as_map().find("__type__");
  return it != v.as_map().end() && it->second.type() == Value::Type::string && it->second.as_string() == "__vector__";
}

void put_key(std::string& out, const Value& v) {
  switch (v.type()) {
    case Value::Type::null: out += char(kkNull); break;
    case Value::Type::boolean: out += char(kkBool); out += v.as_boolean() ? '\x01' : '\x00'; break;
    case Value::Type::integer:
    case Value::Type::double_: out += char(kkNumber); put_number(out, v.number_as_double()); break;
    case Value::Type::timestamp:
      out += char(kkTime);
      put_be64(out, static_cast<uint64_t>(v.as_timestamp().seconds) ^ 0x8000000000000000ULL);
      for (int i = 3; i >= 0; --i) out += static_cast<char>((static_cast<uint32_t>(v.as_timestamp().nanos) >> (8 * i)) & 0xFF);
      break;
    case Value::Type::string: out += char(kkString); put_escaped(out, v.as_string()); break;
    case Value::Type::bytes: out += char(kkBytes); put_escaped(out, v.as_string()); break;
    case Value::Type::reference: {
      // Segment by segment: each segment ends with 00 02, the name with 00 01.
      out += char(kkRef);
      std::string_view s = v.as_string();
      size_t start = 0;
      while (true) {
        const size_t slash = s.find('/', start);
        put_escaped(out, s.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start), '\x02');
        if (slash == std::string_view::npos) break;
        start = slash + 1;
      }
      out += '\0';
      out += '\x01';
      break;
    }
    case Value::Type::geo_point:
      out += char(kkGeo);
      put_number(out, v.as_geo_point().latitude);
      put_number(out, v.as_geo_point().longitude);
      break;
    case Value::Type::array:
      out += char(kkArray);
      for (const auto& e : v.as_array()) put_key(out, e);
      out += '\0';
      break;
    case Value::Type::map:
      if (is_vector(v)) {
        out += char(kkVector);
        auto it = v.as_map().find("value");
        const bool arr = it != v.as_map().end() && it->second.is_array();
        put_be64(out, arr ? it->second.as_array().size() : 0);
        if (arr)
          for (const auto& e : it->second.as_array()) put_key(out, e);
        out += '\0';
        break;
      }
      out += char(kkMap);
      for (const auto& [k, e] : v.as_map()) {
        out += '\x01';
        put_escaped(out, k);
        put_key(out, e);
      }
      out += '\0';
      break;
  }
}

void collect_entries(const Map& m, const FieldPath& prefix, std::vector<IndexEntry>& out) {
  for (const auto& [k, v] : m) {
    const FieldPath path = prefix.child(k);
    const std::string field = path.canonical();
    out.push_back({field, kIndexValue, index_key(v)});
    if (v.is_array())
      for (const auto& e : v.as_array()) out.push_back({field, kIndexArrayElement, index_key(e)});
    if (v.is_map()) collect_entries(v.as_map(), path, out);
  }
}

}  // namespace

std::string encode_fields(const Map& fields) {
  std::string out;
  encode_map(out, fields);
  return out;
}

std::optional<Map> decode_fields(std::string_view blob) {
  Reader r(blob);
  Map m;
  if (!decode_map(r, m, 0) || !r.done()) return std::nullopt;
  return m;
}

std::string index_key(const Value& v) {
  std::string out;
  put_key(out, v);
  return out;
}

std::vector<IndexEntry> index_entries(const Map& fields) {
  std::vector<IndexEntry> out;
  collect_entries(fields, FieldPath(), out);
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

}  // namespace kelvari::fs
