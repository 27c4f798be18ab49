#pragma once
// The names the server answers to. A page on a foreign name that resolves to 127.0.0.1 (DNS
// rebinding) sends that name as its Host and Origin: the server refuses it, so only pages it
// serves itself, the desktop app and loopback pages reach the backend.
#include <string>
#include <string_view>
#include <vector>

namespace kelvari::http {

class HostAllowList {
 public:
  // `extra_hosts`: host names (or addresses) a website deployment is reached by, besides the
  // loopback names 127.0.0.1, localhost and [::1]; compared without case, any port.
  explicit HostAllowList(std::vector<std::string> extra_hosts = {});

  // A Host header "name[:port]". An absent Host (HTTP/1.0 tools; browsers always send one) passes.
  bool allows_host(std::string_view host_header) const;
  // An Origin header: the app origin "kelvari://app", http://<loopback name>[:port], and
  // http(s)://<extra host>[:port].
  bool allows_origin(std::string_view origin) const;

 private:
  bool is_extra(std::string_view name) const;
  std::vector<std::string> extra_hosts_;
};

// "name[:port]" → its name (an IPv6 literal keeps its brackets); "" when the port is not digits.
std::string host_name_of(std::string_view host_and_port);

}  // namespace kelvari::http
