#include "storage/md5.h"

#include <openssl/evp.h>

#include <new>

#include "core/base64.h"

namespace kelvari::storage {

struct Md5::Context {
  EVP_MD_CTX* digest = EVP_MD_CTX_new();
  ~Context() { EVP_MD_CTX_free(digest); }
};

// MD5 only fails to start without memory; a checksum that silently hashed nothing would be
// worse than the allocation failure the rest of the program already treats as fatal.
Md5::Md5() : context_(std::make_unique<Context>()) {
  if (!context_->digest || EVP_DigestInit_ex(context_->digest, EVP_md5(), nullptr) != 1) throw std::bad_alloc();
}

Md5::~Md5() = default;

void Md5::update(std::string_view bytes) { EVP_DigestUpdate(context_->digest, bytes.data(), bytes.size()); }

std::string Md5::finish_base64() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_DigestFinal_ex(context_->digest, digest, &size);
  return base64_encode(std::string_view(reinterpret_cast<const char*>(digest), size));
}

std::string md5_base64(std::string_view bytes) {
  Md5 md5;
  md5.update(bytes);
  return md5.finish_base64();
}

}  // namespace kelvari::storage
