// Typed values arrive as proto3 JSON in every Firestore request. The decoder must refuse bad
// input with an error (never crash), and whatever it accepts must survive a round trip.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/value.h"
#include "core/value_json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  nlohmann::json j = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded()) return 0;
  auto value = kelvari::fs::value_from_json(j);
  if (value.ok()) {
    auto again = kelvari::fs::value_from_json(kelvari::fs::value_to_json(value.value()));
    if (!again.ok() || !kelvari::fs::identical(value.value(), again.value())) __builtin_trap();
    (void)kelvari::fs::compare(value.value(), again.value());
  }
  auto fields = kelvari::fs::fields_from_json(j);
  if (fields.ok()) {
    auto again = kelvari::fs::fields_from_json(kelvari::fs::fields_to_json(fields.value()));
    if (!again.ok() || !kelvari::fs::identical(fields.value(), again.value())) __builtin_trap();
  }
  return 0;
}
