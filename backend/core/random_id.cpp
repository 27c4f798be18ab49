#include "core/random_id.h"

#include <sodium.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/base64.h"

namespace kelvari {
namespace {

// sodium_init is idempotent and thread-safe; it only fails when the system has no entropy
// source, and no id handed out then would be safe.
void ensure_sodium() {
  static const bool ready = sodium_init() >= 0;
  if (!ready) std::abort();
}

}  // namespace

std::string random_bytes(std::size_t count) {
  ensure_sodium();
  std::string out(count, '\0');
  randombytes_buf(out.data(), out.size());
  return out;
}

std::string random_id(std::size_t length, std::string_view alphabet) {
  ensure_sodium();
  std::string id(length, alphabet.front());
  for (char& c : id) c = alphabet[randombytes_uniform(static_cast<std::uint32_t>(alphabet.size()))];
  return id;
}

std::string random_token(std::size_t byte_count) { return base64url_encode(random_bytes(byte_count)); }

std::string random_uuid() {
  std::string b = random_bytes(16);
  auto byte = [&](int i) { return static_cast<unsigned>(static_cast<unsigned char>(b[i])); };
  b[6] = static_cast<char>((byte(6) & 0x0f) | 0x40);  // version 4
  b[8] = static_cast<char>((byte(8) & 0x3f) | 0x80);  // RFC 4122 variant
  char out[37];
  std::snprintf(out, sizeof out, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", byte(0),
                byte(1), byte(2), byte(3), byte(4), byte(5), byte(6), byte(7), byte(8), byte(9), byte(10), byte(11),
                byte(12), byte(13), byte(14), byte(15));
  return out;
}

}  // namespace kelvari
