#include "core/base64.h"

#include <sodium.h>

namespace kelvari {
namespace {

enum class Alphabet { standard, url_safe };

int encode_variant(Alphabet alphabet) {
  return alphabet == Alphabet::standard ? sodium_base64_VARIANT_ORIGINAL : sodium_base64_VARIANT_URLSAFE_NO_PADDING;
}

// libsodium's padded variants require exact padding and its unpadded ones refuse '=': the
// text's last character says which one applies, so padding stays optional.
int decode_variant(Alphabet alphabet, std::string_view text) {
  const bool padded = !text.empty() && text.back() == '=';
  if (alphabet == Alphabet::standard)
    return padded ? sodium_base64_VARIANT_ORIGINAL : sodium_base64_VARIANT_ORIGINAL_NO_PADDING;
  return padded ? sodium_base64_VARIANT_URLSAFE : sodium_base64_VARIANT_URLSAFE_NO_PADDING;
}

std::string encode(std::string_view bytes, Alphabet alphabet) {
  const int variant = encode_variant(alphabet);
  // The encoded length counts the terminating NUL that sodium_bin2base64 writes.
  std::string out(sodium_base64_encoded_len(bytes.size(), variant), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    variant);
  out.pop_back();
  return out;
}

std::optional<std::string> decode(std::string_view text, Alphabet alphabet) {
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::size_t length = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &length, nullptr, decode_variant(alphabet, text)) != 0)
    return std::nullopt;
  out.resize(length);
  return out;
}

}  // namespace

std::string base64_encode(std::string_view bytes) { return encode(bytes, Alphabet::standard); }
std::optional<std::string> base64_decode(std::string_view text) { return decode(text, Alphabet::standard); }
std::string base64url_encode(std::string_view bytes) { return encode(bytes, Alphabet::url_safe); }
std::optional<std::string> base64url_decode(std::string_view text) { return decode(text, Alphabet::url_safe); }

}  // namespace kelvari
