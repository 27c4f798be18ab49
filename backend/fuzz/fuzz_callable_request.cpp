// Callable request bodies (anyone on the loopback can post them): decode, then encode the
// result as the endpoint would.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "functions/callable_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  auto decoded = kelvari::functions::decode_call_request(body);
  if (decoded.ok) (void)kelvari::functions::encode_call_response(decoded.data);
  else (void)kelvari::functions::encode_call_response(decoded.error);
  return 0;
}
