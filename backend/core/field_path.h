#pragma once
// Field paths in the server format: segments joined by '.', a segment that is not a simple
// identifier [A-Za-z_][A-Za-z0-9_]* is wrapped in backticks with '\' and '`' escaped by '\'.
// Examples: a.b   m.`a.b`   `x y`.z   `😀`   __name__ (the document key).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"
#include "value.h"

namespace kelvari::fs {

class FieldPath {
 public:
  FieldPath() = default;
  explicit FieldPath(std::vector<std::string> segments) : segments_(std::move(segments)) {}

  // Parses the server format. Empty paths, empty segments, unbalanced backticks and dangling
  // escapes are INVALID_ARGUMENT.
  static Result<FieldPath> parse(std::string_view server_format);
  static FieldPath key() { return FieldPath({"__name__"}); }

  const std::vector<std::string>& segments() const { return segments_; }
  size_t size() const { return segments_.size(); }
  bool empty() const { return segments_.empty(); }
  bool is_key() const { return segments_.size() == 1 && segments_[0] == "__name__"; }
  // True when this path equals `other` or is an ancestor of it.
  bool is_prefix_of(const FieldPath& other) const;
  FieldPath child(std::string segment) const;

  // The server format; parse(canonical()) gives the same path back.
  std::string canonical() const;

  friend bool operator==(const FieldPath&, const FieldPath&) = default;
  // Segment-wise, each segment as UTF-8 bytes.
  friend bool operator<(const FieldPath& a, const FieldPath& b) { return a.segments_ < b.segments_; }

 private:
  std::vector<std::string> segments_;
};

// The value at `path`, or nullptr when a segment is missing or crosses a non-map value.
const Value* get_field(const Map& fields, const FieldPath& path);
// Sets the value, creating intermediate maps and replacing non-map values on the way.
void set_field(Map& fields, const FieldPath& path, Value value);
// Removes the value; returns whether something was removed.
bool delete_field(Map& fields, const FieldPath& path);

}  // namespace kelvari::fs
