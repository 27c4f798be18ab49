// Route table: method + segment patterns or raw prefixes, first match wins.
#include "http/server.h"

namespace kelvari::http {
namespace {

// The views point into `path`, so its text must outlive the result. One leading slash is dropped
// and empty segments are kept: "/a//b/" gives "a", "", "b", "", while "/" gives none.
std::vector<std::string_view> split_segments(std::string_view path) {
  std::vector<std::string_view> segments;
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  if (path.empty()) return segments;
  while (true) {
    auto slash = path.find('/');
    segments.push_back(path.substr(0, slash));
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return segments;
}

bool method_matches(std::string_view route_method, std::string_view method) {
  return route_method == "*" || route_method == method;
}

bool is_capture(std::string_view segment) {
  return segment.size() > 2 && segment.front() == '{' && segment.back() == '}';
}

// Matches raw (still encoded) path segments against a pattern; captures are decoded.
bool match_segments(const std::vector<std::string>& pattern,
                    const std::vector<std::string_view>& raw,
                    std::map<std::string, std::string, std::less<>>& params) {
  std::size_t i = 0;
  for (; i < pattern.size(); ++i) {
    const std::string& want = pattern[i];
    bool last = i + 1 == pattern.size();
    // The two rest patterns are tested before the length check below, so they also match when no
    // segments are left.
    if (last && want == "**") return true;
    if (last && is_capture(want) && want.ends_with("=**}")) {
      std::string rest;
      for (std::size_t k = i; k < raw.size(); ++k) {
        if (k > i) rest += '/';
        // Decoding each piece before joining turns "a%2Fb/c" into "a/b/c"; a handler that must
        // tell the two slashes apart needs the raw path.
        rest += percent_decode(raw[k]);
      }
      // Drops "{" and "=**}", five characters: "{rest=**}" has 9, so the name is the 4 from index
      // 1.
      params[want.substr(1, want.size() - 5)] = rest;
      return true;
    }
    if (i >= raw.size()) return false;
    if (is_capture(want)) {
      if (raw[i].empty()) return false;
      params[want.substr(1, want.size() - 2)] = percent_decode(raw[i]);
    } else if (percent_decode(raw[i]) != want) {
      return false;
    }
  }
  // Leftover path segments mean no match, so a trailing slash counts: "/a/" does not match the
  // pattern "/a".
  return i == raw.size();
}

}  // namespace

void Router::add(std::string method, std::string pattern, Handler handler, RouteOptions options) {
  Route route;
  route.method = std::move(method);
  // Copies each segment, because the views end with `pattern`.
  for (auto segment : split_segments(pattern)) route.segments.emplace_back(segment);
  route.handler = std::move(handler);
  route.options = options;
  routes_.push_back(std::move(route));
}

void Router::add_prefix(std::string method, std::string prefix, Handler handler,
                        RouteOptions options) {
  Route route;
  route.method = std::move(method);
  route.is_prefix = true;
  route.prefix = std::move(prefix);
  route.handler = std::move(handler);
  route.options = options;
  routes_.push_back(std::move(route));
}

void Router::set_fallback(Handler handler, RouteOptions options) {
  Route route;
  route.method = "*";
  route.handler = std::move(handler);
  route.options = options;
  fallback_ = std::move(route);
}

Router::Match Router::match(std::string_view method, std::string_view raw_path) const {
  Match result;
  auto raw_segments = split_segments(raw_path);
  for (const Route& route : routes_) {
    // Fresh for each route, since a pattern can capture segments and then fail further on.
    std::map<std::string, std::string, std::less<>> params;
    // A prefix is compared as plain text, not by segment: "/v0" also takes "/v01/x".
    bool path_ok = route.is_prefix ? raw_path.starts_with(route.prefix)
                                   : match_segments(route.segments, raw_segments, params);
    if (!path_ok) continue;
    if (!method_matches(route.method, method)) {
      // The search goes on, as a later route may accept this method for the same path.
      result.method_mismatch = true;
      continue;
    }
    // Points into routes_, so adding a route later can leave it dangling when the vector grows.
    result.handler = &route.handler;
    result.options = route.options;
    result.params = std::move(params);
    result.method_mismatch = false;
    return result;
  }
  // A path known only under other methods does not reach the fallback.
  if (!result.method_mismatch && fallback_) {
    result.handler = &fallback_->handler;
    result.options = fallback_->options;
  }
  return result;
}

}  // namespace kelvari::http
