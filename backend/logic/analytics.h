#pragma once
// Manager statistics on the runtime: the check-in counter (a trigger beside the reward) and the
// publication of completed weeks at Monday 00:15 local time, at start (every unpublished
// completed week) and in the nightly 03:00 run. `kelvari-backend analytics run` publishes now.
#include <ostream>
#include <string>
#include <vector>

#include "functions/runtime.h"

namespace kelvari::logic {

struct AnalyticsSchedule {
  int weekly_hour = 0, weekly_minute = 15;  // Monday, local time
  int nightly_hour = 3, nightly_minute = 0;
};

void register_analytics(functions::Runtime& runtime, AnalyticsSchedule schedule = {});

// `analytics run [--data DIR]`; returns the exit status.
int run_analytics_command(const std::vector<std::string>& args, const std::string& data_dir, std::ostream& out,
                          std::ostream& err);

}  // namespace kelvari::logic
