#pragma once
// MD5 of object contents, only for the `md5Hash` metadata field clients compare against (an
// integrity checksum, not a security measure).
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelvari::storage {

class Md5 {
 public:
  Md5();
  void update(std::string_view bytes);
  std::array<std::uint8_t, 16> finish();

 private:
  void block(const std::uint8_t* p);
  std::uint32_t h_[4];
  std::uint8_t buffer_[64];
  std::uint64_t length_ = 0;
  size_t buffered_ = 0;
};

// Standard base64 of the digest, as `md5Hash` carries it.
std::string md5_base64(std::string_view bytes);
std::string base64_encode(const std::uint8_t* data, size_t size);

}  // namespace kelvari::storage
