/*
 * Decides whether an address may go to the system's default handler. is_external_link refuses
 * empty input and forbidden characters, checks and lowercases the scheme, then asks for a host or
 * a non-empty target depending on that scheme. Any other scheme is refused. Accepting a new one
 * takes a branch at the end of that function, as kExternalLinkSchemes is not read here.
 */
#include "kelvari/shell/link_policy.h"

#include <algorithm>
#include <string>

namespace kelvari::shell {
namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_scheme_char(char c) {
  return is_alpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Whitespace and control characters never belong in an address; browsers would strip or
// reinterpret them, so the opener must not see them either.
bool has_forbidden_char(std::string_view url) {
  return std::any_of(url.begin(), url.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b <= 0x20 || b == 0x7F;
  });
}

bool has_host(std::string_view rest) {
  // rest follows "scheme:"; an authority is "//[userinfo@]host[:port]".
  if (rest.substr(0, 2) != "//") return false;
  // For "//u@h:80/p" the authority shrinks from "u@h:80" to "h:80", and the host is "h".
  std::string_view authority = rest.substr(2);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
    authority = authority.substr(at + 1);
  // An IPv6 literal contains colons, so it is handled before the cut at ':'. In "[]" the closing
  // bracket is at index 1, which means an empty host.
  if (!authority.empty() && authority.front() == '[')  // IPv6 literal
    return authority.find(']') != std::string_view::npos && authority.find(']') > 1;
  const std::string_view host = authority.substr(0, authority.find(':'));
  return !host.empty();
}

}  // namespace

bool is_external_link(std::string_view url) {
  if (url.empty() || has_forbidden_char(url)) return false;
  const std::size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0 || !is_alpha(url[0])) return false;
  std::string scheme;
  for (char c : url.substr(0, colon)) {
    if (!is_scheme_char(c)) return false;
    scheme.push_back(lower(c));
  }
  const std::string_view rest = url.substr(colon + 1);
  if (scheme == "http" || scheme == "https") return has_host(rest);
  if (scheme == "mailto" || scheme == "tel") return !rest.empty();
  return false;
}

}  // namespace kelvari::shell
