#include "auth/token_key.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>

#include "core/random_id.h"

namespace kelvari::auth {
namespace {

constexpr std::size_t kKeyBytes = 32;
constexpr const char* kKeyFile = "auth-token.key";

Status io_error(const std::string& what, const std::filesystem::path& file) {
  return Status{StatusCode::internal, what + " " + file.string() + ": " + std::strerror(errno)};
}

std::optional<std::string> read_key(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  std::string key = std::move(bytes).str();
  if (key.size() != kKeyBytes) return std::nullopt;
  return key;
}

}  // namespace

TokenKey TokenKey::from_bytes(std::string bytes) { return TokenKey(std::move(bytes)); }

// The key is written to a private temporary file and linked into place, so a concurrent start
// (the CLI next to a running server) sees either no key or the whole key, never half of one.
Result<TokenKey> TokenKey::load_or_create(const std::filesystem::path& data_dir) {
  if (sodium_init() < 0) return Status{StatusCode::internal, "libsodium failed to initialise"};
  const std::filesystem::path file = data_dir / kKeyFile;
  struct stat info {};
  if (::stat(file.c_str(), &info) == 0) {
    if ((info.st_mode & 077) != 0 && ::chmod(file.c_str(), 0600) != 0)
      return io_error("cannot restrict the permissions of", file);
    if (auto key = read_key(file)) return TokenKey(std::move(*key));
    return Status{StatusCode::internal, "the token key " + file.string() + " is unreadable or damaged"};
  }
  std::string key = random_bytes(kKeyBytes);
  std::filesystem::path temp = data_dir / (std::string(kKeyFile) + ".tmp-" + std::to_string(::getpid()));
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return io_error("cannot create", temp);
  bool written = ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) && ::fsync(fd) == 0;
  ::close(fd);
  if (!written) {
    ::unlink(temp.c_str());
    return io_error("cannot write", temp);
  }
  int linked = ::link(temp.c_str(), file.c_str());
  int link_errno = errno;
  ::unlink(temp.c_str());
  if (linked != 0) {
    if (link_errno != EEXIST) {
      errno = link_errno;
      return io_error("cannot create", file);
    }
    if (auto existing = read_key(file)) return TokenKey(std::move(*existing));
    return Status{StatusCode::internal, "the token key " + file.string() + " is unreadable or damaged"};
  }
  return TokenKey(std::move(key));
}

}  // namespace kelvari::auth
