#pragma once
// Path patterns of the rules table, matched segment by segment against document or object
// paths: a literal matches itself, "{name}" one segment (captured), and a final "{name=**}"
// (or "**") the rest, zero or more segments (captured joined by "/").
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvari::rules {

using PathParams = std::map<std::string, std::string, std::less<>>;

class PathPattern {
 public:
  // Patterns are written by us, not taken from requests; a malformed one is a programming
  // error and throws std::invalid_argument at table construction.
  explicit PathPattern(std::string_view pattern);

  std::optional<PathParams> match(const std::vector<std::string>& segments) const;
  const std::string& text() const { return text_; }
  // The fixed number of segments, or nullopt when the pattern ends with a rest wildcard.
  std::optional<size_t> fixed_size() const;
  // Segment i as written ("users", "{uid}", "{rest=**}").
  const std::vector<std::string>& segments() const { return segments_; }

 private:
  std::string text_;
  std::vector<std::string> segments_;
  bool has_rest_ = false;
};

std::vector<std::string> split_path(std::string_view path);

}  // namespace kelvari::rules
