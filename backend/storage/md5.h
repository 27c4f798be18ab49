#pragma once
// MD5 of object contents, only for the `md5Hash` metadata field clients compare against (an
// integrity checksum, not a security measure). The digest is OpenSSL's.
#include <memory>
#include <string>
#include <string_view>

namespace kelvari::storage {

class Md5 {
 public:
  Md5();
  ~Md5();
  Md5(const Md5&) = delete;
  Md5& operator=(const Md5&) = delete;

  void update(std::string_view bytes);
  // Standard base64 of the digest of everything given to update, as `md5Hash` carries it.
  std::string finish_base64();

 private:
  struct Context;
  std::unique_ptr<Context> context_;
};

std::string md5_base64(std::string_view bytes);

}  // namespace kelvari::storage
