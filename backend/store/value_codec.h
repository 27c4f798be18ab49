#pragma once
// Two encodings of values used by the store:
//  * encode_fields/decode_fields: a compact, exact binary form of a document's fields (the
//    stored blob); decoding checks every length, so a damaged blob is an error, not a crash.
//  * index_key: an order-preserving key (memcmp order follows compare() within a type class
//    and across classes) in which equal values get equal keys. Integers are keyed by their
//    double value, so distinct integers beyond 2^53 may share a key: index hits are candidates
//    that callers re-check.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../core/value.h"

namespace kelvari::fs {

std::string encode_fields(const Map& fields);
std::optional<Map> decode_fields(std::string_view blob);

std::string index_key(const Value& v);

// One row of the field index of a document.
struct IndexEntry {
  std::string field;  // canonical field path
  int kind = 0;       // 0: the field's value, 1: an element of the field's array
  std::string key;    // index_key of the value or element
  friend bool operator<(const IndexEntry& a, const IndexEntry& b) {
    if (a.field != b.field) return a.field < b.field;
    if (a.kind != b.kind) return a.kind < b.kind;
    return a.key < b.key;
  }
  friend bool operator==(const IndexEntry&, const IndexEntry&) = default;
};
inline constexpr int kIndexValue = 0;
inline constexpr int kIndexArrayElement = 1;

// Every field at every depth (maps are indexed as whole values and field by field), plus one
// entry per distinct array element. Sorted and without duplicates.
std::vector<IndexEntry> index_entries(const Map& fields);

}  // namespace kelvari::fs
