#include "kelvari/shell/app_link.h"

#include <algorithm>

#include "kelvari/shell/asset_resolver.h"

namespace kelvari::shell {
namespace {

constexpr std::string_view kScheme = "kelvari://";
constexpr std::string_view kHost = "app";

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

// Characters a link never carries as such: the desktop passes links through shells and
// command lines, where these would change what the link is.
bool has_forbidden_char(std::string_view link) {
  return std::any_of(link.begin(), link.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b <= 0x20 || b == 0x7F || c == '\\';
  });
}

bool has_malformed_escape(std::string_view text) {
  for (std::size_t i = text.find('%'); i != std::string_view::npos; i = text.find('%', i + 1)) {
    if (i + 2 >= text.size() || !is_hex(text[i + 1]) || !is_hex(text[i + 2])) return true;
  }
  return false;
}

// A dot segment, written plainly or escaped ("%2e%2E", "..%2f"), would step out of the path
// the link names once something decodes it.
bool has_dot_segment(std::string_view encoded_path) {
  // The decoded copy serves this test alone. Backslashes count as separators, so "/a%5C..%5Cb" is
  // read as "/a/../b" and caught.
  std::string path = percent_decode_lossy(encoded_path);
  std::replace(path.begin(), path.end(), '\\', '/');
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string_view segment(path.data() + start, end - start);
    if (segment == "." || segment == "..") return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

Result<std::string> app_link_target(std::string_view link) {
  if (link.size() > kMaxAppLinkBytes) return Error{"longer than 8 KiB (" + std::to_string(link.size()) + " bytes)"};
  if (has_forbidden_char(link)) return Error{"whitespace, control characters or backslashes"};
  if (link.size() < kScheme.size() || !equals_ignoring_case(link.substr(0, kScheme.size()), kScheme))
    return Error{"not a kelvari://app/ link"};
  const std::string_view rest = link.substr(kScheme.size());
  // The authority is compared as a whole, so a port or user part, as in "app:80", counts as
  // another host.
  const std::size_t authority_end = std::min(rest.find_first_of("/?#"), rest.size());
  if (!equals_ignoring_case(rest.substr(0, authority_end), kHost)) return Error{"another host than app"};

  std::string target(rest.substr(authority_end));
  if (target.empty() || target.front() != '/') target.insert(0, "/");
  if (has_malformed_escape(target)) return Error{"malformed percent escape"};
  // path is a view into target, so it is taken only after the insert, which may move the buffer.
  // Dots in the query or fragment are not path segments and pass.
  const std::string_view path = std::string_view(target).substr(0, target.find_first_of("?#"));
  if (path.substr(0, 2) == "//") return Error{"the path starts with //"};
  if (has_dot_segment(path)) return Error{"a . or .. path segment"};
  return target;
}

}  // namespace kelvari::shell
