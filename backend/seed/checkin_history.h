// Twelve weeks of plausible weekly check-ins for one person, with the coin ledger entries the
// backend would have written for them.
#pragma once

#include <chrono>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "seed/seed_layer.h"
#include "seed/demo_roster.h"
#include "seed/seed_random.h"

namespace kelvari::seed {

inline constexpr int kHistoryWeeks = 12;
inline constexpr std::int64_t kWorkingReward = 80;
inline constexpr std::int64_t kAbsenceReward = 20;

struct PersonHistory {
  std::vector<SeedDocument> checkins;  // orgs/{org}/checkins/{uid}_{weekKey}
  std::vector<SeedDocument> ledger;    // orgs/{org}/users/{uid}/ledger/checkin-{weekKey}
  std::int64_t coins = 0;              // total credited by those check-ins
};

struct WeekEntry {
  std::string status;  // "working", "on_leave", "sick", or empty: no check-in that week
  std::array<int, 5> answers{};  // charge, collaboration, management, engagement, clarteAutonomie
};
// A person's entry for the week `weeks_ago` weeks before the current one (1 = last week), with
// a generator seeded by the person and the week.
using WeekPicker = std::function<WeekEntry(Random& rng, int weeks_ago)>;

// The check-ins `pick` gives for the weeks kHistoryWeeks … newest_weeks_ago ago, counted for
// `team`, with their ledger entries.
PersonHistory history_of(const std::string& org_id, const std::string& uid, const std::string& team,
                         std::chrono::sys_days today, int newest_weeks_ago, const WeekPicker& pick);

// A plausible random history for someone of the roster.
PersonHistory checkin_history(const std::string& org_id, const std::string& uid,
                              const DemoPerson& person, std::chrono::sys_days today);

}  // namespace kelvari::seed
