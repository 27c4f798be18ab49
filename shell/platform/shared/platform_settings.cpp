#include "platform_settings.h"

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string_view>

namespace kelvari::platform {

bool env_flag(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' && std::string_view(value) != "0";
}

std::string random_bridge_nonce() {
  std::random_device source;
  std::string nonce;
  for (int i = 0; i < 4; ++i) {
    char part[9];
    std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(source()));
    nonce += part;
  }
  return nonce;
}

}  // namespace kelvari::platform
