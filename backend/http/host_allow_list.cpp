/*
 * Decides whether a request's Host or Origin names this server. Both checks use one parser that
 * cuts off the port and lower-cases the name, then look the name up among the loopback names and
 * the configured extras. A port that is not digits turns the name into an empty one, which both
 * checks refuse.
 */
#include "http/host_allow_list.h"

#include <algorithm>
#include <cctype>

namespace kelvari::http {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool is_port(std::string_view text) {
  return !text.empty() && text.size() <= 5 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_loopback_name(std::string_view name) { return name == "127.0.0.1" || name == "localhost" || name == "[::1]"; }

}  // namespace

std::string host_name_of(std::string_view host_and_port) {
  std::string_view name = host_and_port;
  // An IPv6 literal has colons of its own, so the port is sought after the bracket: "[::1]:8080"
  // gives "[::1]", while "localhost:80" is cut at its last colon.
  std::size_t colon = name.starts_with('[') ? name.find(':', name.find(']')) : name.rfind(':');
  if (colon != std::string_view::npos) {
    if (!is_port(name.substr(colon + 1))) return {};
    name = name.substr(0, colon);
  }
  return lower(name);
}

HostAllowList::HostAllowList(std::vector<std::string> extra_hosts) {
  for (auto& host : extra_hosts)
    if (!host.empty()) extra_hosts_.push_back(lower(host));
}

bool HostAllowList::is_extra(std::string_view name) const {
  return std::find(extra_hosts_.begin(), extra_hosts_.end(), name) != extra_hosts_.end();
}

bool HostAllowList::allows_host(std::string_view host_header) const {
  if (host_header.empty()) return true;
  std::string name = host_name_of(host_header);
  return !name.empty() && (is_loopback_name(name) || is_extra(name));
}

bool HostAllowList::allows_origin(std::string_view origin) const {
  if (origin == "kelvari://app") return true;
  for (std::string_view scheme : {"http://", "https://"}) {
    if (!origin.starts_with(scheme)) continue;
    std::string_view host = origin.substr(scheme.size());
    // An origin is only scheme, host and port, so a path, query or user part disqualifies it.
    if (host.empty() || host.find_first_of("/?#@") != std::string_view::npos) return false;
    std::string name = host_name_of(host);
    if (name.empty() || name != host.substr(0, name.size())) return false;  // no case games: origins are lower-case
    if (is_extra(name)) return true;
    return scheme == "http://" && is_loopback_name(name);
  }
  return false;
}

}  // namespace kelvari::http
