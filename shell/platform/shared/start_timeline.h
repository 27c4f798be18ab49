#pragma once
// Benchmark mode only: the steps of the start as they happen, so a benchmark can show where
// the time goes. Each step is one line on standard output,
//   kelvari: timeline <step> <seconds since the epoch>
// (the wall clock, which the benchmark and the page share). Callable from any thread.

#include <string_view>

namespace kelvari::platform {

void print_start_step(std::string_view step);

// The last step: the page painted its first frame after load. page_timings_json is what the
// page measured itself (epoch milliseconds: navigation start, response end, scripts
// evaluated, painted); the benchmark reads the line
//   kelvari: first paint <seconds since the epoch> <page_timings_json>
void print_first_paint(std::string_view page_timings_json);

}  // namespace kelvari::platform
