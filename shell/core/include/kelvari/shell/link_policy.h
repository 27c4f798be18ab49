#pragma once
// Which addresses the shell hands to the system's default handler instead of the web view.

#include <array>
#include <string_view>

namespace kelvari::shell {

inline constexpr std::array<std::string_view, 4> kExternalLinkSchemes = {"http", "https", "mailto",
                                                                          "tel"};

// True only for a well-formed http, https, mailto or tel address (scheme case-insensitive):
// no whitespace or control characters, http(s) with "//" and a host, mailto/tel with a target.
bool is_external_link(std::string_view url);

}  // namespace kelvari::shell
