#pragma once
// Small checks on the fields of a document a member writes, shared by the rows files.
#include <string>
#include <string_view>

#include "core/utf8.h"
#include "core/value.h"
#include "rules/rules_table.h"

namespace kelvari::rules::fields {

// The field `name` of `m`, nullptr when absent.
inline const fs::Value* get(const fs::Map& m, const std::string& name) {
  auto it = m.find(name);
  return it == m.end() ? nullptr : &it->second;
}
inline bool is_string(const fs::Value* v) { return v && v->type() == fs::Value::Type::string; }
inline bool is_integer(const fs::Value* v) { return v && v->type() == fs::Value::Type::integer; }
inline bool is_timestamp(const fs::Value* v) { return v && v->type() == fs::Value::Type::timestamp; }
inline bool is_false(const fs::Value* v) { return v && v->type() == fs::Value::Type::boolean && !v->as_boolean(); }
inline bool is_null(const fs::Value* v) { return v && v->is_null(); }
inline bool is_empty_map(const fs::Value* v) { return v && v->is_map() && v->as_map().empty(); }
inline bool is_empty_array(const fs::Value* v) { return v && v->is_array() && v->as_array().empty(); }
inline bool is_text(const fs::Value* v, std::string_view expected) { return is_string(v) && v->as_string() == expected; }
// A text of at most `max` characters (code points).
inline bool is_text_within(const fs::Value* v, std::size_t max) {
  return is_string(v) && v->as_string().size() <= max * 4 && fs::code_point_count(v->as_string()) <= max;
}
// The server's time of this request: the value a server timestamp takes.
inline bool is_request_time(const RuleContext& c, const fs::Value* v) {
  return is_timestamp(v) && v->as_timestamp() == c.request.time;
}
// Every key of `doc` is in `allowed` (a container of names with contains()).
template <typename Set>
bool only_keys(const fs::Map& doc, const Set& allowed) {
  for (const auto& [key, v] : doc)
    if (!allowed.contains(key)) return false;
  return true;
}

// The name and photo a member's copies show, from their profile: `displayName` (or `fallback`
// when the profile has none) and `photoURL` (or null).
bool is_profile_name(const RuleContext& c, const fs::Value* name, const std::string& fallback);
bool is_profile_photo(const RuleContext& c, const fs::Value* photo);
// The caller's profile in the path's organisation, through the request's lookup.
std::optional<fs::Map> caller_profile(const RuleContext& c);

}  // namespace kelvari::rules::fields
