#pragma once
// Links into the app, `kelvari://app/<path>`, as the desktop hands them to the program (a
// reset mail, a shared link, the /open page). They come from outside, so only addresses of
// the app origin itself are accepted.

#include <cstddef>
#include <string>
#include <string_view>

#include "kelvari/shell/result.h"

namespace kelvari::shell {

inline constexpr std::size_t kMaxAppLinkBytes = std::size_t{8} * 1024;

// The in-app address ("/notifications?tab=1#top") a link names, or why it is refused: not of
// the kelvari scheme, another host (or a user or port), a "." or ".." path segment (also when
// percent-encoded), a path starting with "//", whitespace, control characters or backslashes,
// a malformed percent escape, or more than kMaxAppLinkBytes.
Result<std::string> app_link_target(std::string_view link);

}  // namespace kelvari::shell
