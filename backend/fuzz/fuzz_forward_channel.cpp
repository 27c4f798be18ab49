// WebChannel forward-channel bodies come straight from the network: decoding must answer with
// a batch or an error text for any bytes, never crash or hang.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "forward_channel.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  auto batch = kelvari::firestore::webchannel::decode_forward_channel(body);
  if (batch.ok()) {
    // Map ids come out strictly increasing (the session relies on it to dedupe retries).
    const auto& messages = batch.value().messages;
    for (std::size_t i = 1; i < messages.size(); ++i)
      if (messages[i].map_id <= messages[i - 1].map_id) __builtin_trap();
  }
  (void)kelvari::firestore::webchannel::parse_query(body);
  return 0;
}
