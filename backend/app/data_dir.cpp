#include "app/data_dir.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kelvari::backend {
namespace stdfs = std::filesystem;

stdfs::path default_data_dir() {
  auto env = [](const char* name) -> std::string {
    const char* value = std::getenv(name);
    return value ? value : "";
  };
  if (auto dir = env("KELVARI_DATA_DIR"); !dir.empty()) return dir;
  if (auto dir = env("XDG_DATA_HOME"); !dir.empty()) return stdfs::path(dir) / "kelvari";
  if (auto home = env("HOME"); !home.empty()) return stdfs::path(home) / ".local/share/kelvari";
  return stdfs::path(".kelvari-data");
}

Status prepare_data_dir(const stdfs::path& dir) {
  auto unusable = [&](const std::string& why) {
    return Status{StatusCode::failed_precondition, "the data folder " + dir.string() + " is unusable: " + why};
  };
  if (dir.empty()) return unusable("no folder given");
  std::error_code ec;
  if (stdfs::exists(dir, ec)) {
    if (!stdfs::is_directory(dir, ec)) return unusable("it is not a folder");
  } else {
    stdfs::create_directories(dir, ec);
    if (ec) return unusable(ec.message());
    // It will hold password hashes and the token signing key.
    stdfs::permissions(dir, stdfs::perms::owner_all, stdfs::perm_options::replace, ec);
  }
  stdfs::path probe = dir / (".write-check-" + std::to_string(::getpid()));
  int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return unusable(std::strerror(errno));
  ::close(fd);
  ::unlink(probe.c_str());
  return Status::OK();
}

}  // namespace kelvari::backend
