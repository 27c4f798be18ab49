#include "start_timeline.h"

#include <chrono>
#include <cstdio>

namespace kelvari::platform {
namespace {

double epoch_seconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

void print_start_step(std::string_view step) {
  std::printf("kelvari: timeline %.*s %.6f\n", static_cast<int>(step.size()), step.data(), epoch_seconds());
  std::fflush(stdout);
}

void print_first_paint(std::string_view page_timings_json) {
  std::printf("kelvari: first paint %.6f %.*s\n", epoch_seconds(), static_cast<int>(page_timings_json.size()),
              page_timings_json.data());
  std::fflush(stdout);
}

}  // namespace kelvari::platform
