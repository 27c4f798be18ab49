#include "rules/path_pattern.h"

#include <stdexcept>

namespace kelvari::rules {

std::vector<std::string> split_path(std::string_view path) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    if (slash > start) out.emplace_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return out;
}

namespace {
bool is_capture(const std::string& s) { return s.size() >= 2 && s.front() == '{' && s.back() == '}'; }
bool is_rest(const std::string& s) { return s == "**" || (is_capture(s) && s.ends_with("=**}")); }
std::string capture_name(const std::string& s) {
  std::string inner = s.substr(1, s.size() - 2);
  if (auto eq = inner.find('='); eq != std::string::npos) inner.resize(eq);
  return inner;
}
}  // namespace

PathPattern::PathPattern(std::string_view pattern) : text_(pattern), segments_(split_path(pattern)) {
  for (size_t i = 0; i < segments_.size(); ++i) {
    if (is_rest(segments_[i])) {
      if (i + 1 != segments_.size()) throw std::invalid_argument("rest wildcard must be last: " + text_);
      has_rest_ = true;
    }
  }
}

std::optional<size_t> PathPattern::fixed_size() const {
  if (has_rest_) return std::nullopt;
  return segments_.size();
}

std::optional<PathParams> PathPattern::match(const std::vector<std::string>& path) const {
  PathParams params;
  size_t fixed = has_rest_ ? segments_.size() - 1 : segments_.size();
  if (path.size() < fixed || (!has_rest_ && path.size() != fixed)) return std::nullopt;
  for (size_t i = 0; i < fixed; ++i) {
    const std::string& seg = segments_[i];
    if (is_capture(seg)) {
      params[capture_name(seg)] = path[i];
    } else if (seg != path[i]) {
      return std::nullopt;
    }
  }
  if (has_rest_) {
    std::string rest;
    for (size_t i = fixed; i < path.size(); ++i) {
      if (!rest.empty()) rest += '/';
      rest += path[i];
    }
    const std::string& last = segments_.back();
    if (last != "**") params[capture_name(last)] = rest;
  }
  return params;
}

}  // namespace kelvari::rules
