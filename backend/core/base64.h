#pragma once
// Base64 through libsodium, in the two forms the protocols use:
// - standard (RFC 4648 '+' '/', padded): Firestore bytes and tokens as the SDK's atob reads
//   them, Storage's md5Hash;
// - URL-safe ('-' '_', unpadded): JWT segments and the secrets handed out in URLs or bodies.
// Decoding is strict (no whitespace, no stray characters, unused bits zero); padding is
// optional, and when present it must be exact.

#include <optional>
#include <string>
#include <string_view>

namespace kelvari {

std::string base64_encode(std::string_view bytes);
std::optional<std::string> base64_decode(std::string_view text);

std::string base64url_encode(std::string_view bytes);
std::optional<std::string> base64url_decode(std::string_view text);

}  // namespace kelvari
