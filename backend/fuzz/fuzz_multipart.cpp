// Multipart upload bodies: the parser must find the two parts or refuse, for any bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "storage/multipart.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  auto parts = kelvari::storage::parse_multipart(body, "62385254626031776655140904438122");
  if (parts) {
    // The data part lies inside the body.
    if (parts->data.data() < body.data() || parts->data.data() + parts->data.size() > body.data() + body.size())
      __builtin_trap();
  }
  (void)kelvari::storage::boundary_of(body.substr(0, 300));
  return 0;
}
