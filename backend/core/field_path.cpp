#include "field_path.h"

namespace kelvari::fs {
namespace {

bool is_simple_segment(const std::string& s) {
  if (s.empty()) return false;
  const auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  if (!alpha(s[0])) return false;
  for (char c : s)
    if (!alpha(c) && !(c >= '0' && c <= '9')) return false;
  return true;
}

Status bad_path(std::string_view text, std::string_view why) {
  return invalid_argument("Invalid field path \"" + std::string(text) + "\": " + std::string(why));
}

}  // namespace

Result<FieldPath> FieldPath::parse(std::string_view text) {
  if (text.empty()) return bad_path(text, "empty");
  std::vector<std::string> segments;
  std::string current;
  bool quoted_segment = false;  // the current segment was written in backticks
  size_t i = 0;
  while (i <= text.size()) {
    if (i == text.size() || text[i] == '.') {
      if (current.empty() && !quoted_segment) return bad_path(text, "empty segment");
      segments.push_back(std::move(current));
      current.clear();
      quoted_segment = false;
      ++i;
      continue;
    }
    if (text[i] == '`') {
      if (!current.empty() || quoted_segment) return bad_path(text, "backtick inside a segment");
      ++i;
      bool closed = false;
      while (i < text.size()) {
        const char c = text[i];
        if (c == '\\') {
          if (i + 1 >= text.size()) return bad_path(text, "dangling escape");
          current += text[i + 1];
          i += 2;
        } else if (c == '`') {
          closed = true;
          ++i;
          break;
        } else {
          current += c;
          ++i;
        }
      }
      if (!closed) return bad_path(text, "unclosed backtick");
      if (current.empty()) return bad_path(text, "empty segment");
      quoted_segment = true;
      if (i < text.size() && text[i] != '.') return bad_path(text, "text after a closing backtick");
      continue;
    }
    if (quoted_segment) return bad_path(text, "text after a closing backtick");
    // Unquoted segments take anything else as is: the SDK quotes what needs quoting, and
    // admin callers may pass plain UTF-8 names.
    current += text[i];
    ++i;
  }
  return FieldPath(std::move(segments));
}

bool FieldPath::is_prefix_of(const FieldPath& other) const {
  if (segments_.size() > other.segments_.size()) return false;
  for (size_t i = 0; i < segments_.size(); ++i)
    if (segments_[i] != other.segments_[i]) return false;
  return true;
}

FieldPath FieldPath::child(std::string segment) const {
  auto s = segments_;
  s.push_back(std::move(segment));
  return FieldPath(std::move(s));
}

std::string FieldPath::canonical() const {
  std::string out;
  for (size_t i = 0; i < segments_.size(); ++i) {
    if (i) out += '.';
    const auto& s = segments_[i];
    if (is_simple_segment(s)) {
      out += s;
      continue;
    }
    out += '`';
    for (char c : s) {
      if (c == '`' || c == '\\') out += '\\';
      out += c;
    }
    out += '`';
  }
  return out;
}

const Value* get_field(const Map& fields, const FieldPath& path) {
  if (path.empty()) return nullptr;
  const Map* current = &fields;
  for (size_t i = 0; i < path.size(); ++i) {
    auto it = current->find(path.segments()[i]);
    if (it == current->end()) return nullptr;
    if (i + 1 == path.size()) return &it->second;
    if (!it->second.is_map()) return nullptr;
    current = &it->second.as_map();
  }
  return nullptr;
}

void set_field(Map& fields, const FieldPath& path, Value value) {
  if (path.empty()) return;
  Map* current = &fields;
  for (size_t i = 0; i + 1 < path.size(); ++i) {
    Value& next = (*current)[path.segments()[i]];
    if (!next.is_map()) next = Value::map({});
    current = &next.as_map();
  }
  (*current)[path.segments().back()] = std::move(value);
}

bool delete_field(Map& fields, const FieldPath& path) {
  if (path.empty()) return false;
  Map* current = &fields;
  for (size_t i = 0; i + 1 < path.size(); ++i) {
    auto it = current->find(path.segments()[i]);
    if (it == current->end() || !it->second.is_map()) return false;
    current = &it->second.as_map();
  }
  return current->erase(path.segments().back()) > 0;
}

}  // namespace kelvari::fs
