#pragma once
// Standard base64 (RFC 4648 alphabet with '+' and '/', padded): the form the SDK's atob reads.

#include <optional>
#include <string>
#include <string_view>

namespace kelvari::fs {

std::string base64_encode(std::string_view bytes);
// Strict: standard alphabet, padding optional, no whitespace. nullopt on bad input.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace kelvari::fs
