// Twelve weeks of plausible weekly check-ins for one person, with the coin ledger entries the
// backend would have written for them.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "seed/seed_layer.h"
#include "seed/demo_roster.h"

namespace kelvari::seed {

inline constexpr int kHistoryWeeks = 12;
inline constexpr std::int64_t kWorkingReward = 80;
inline constexpr std::int64_t kAbsenceReward = 20;

struct PersonHistory {
  std::vector<SeedDocument> checkins;  // orgs/{org}/checkins/{uid}_{weekKey}
  std::vector<SeedDocument> ledger;    // orgs/{org}/users/{uid}/ledger/checkin-{weekKey}
  std::int64_t coins = 0;              // total credited by those check-ins
};

PersonHistory checkin_history(const std::string& org_id, const std::string& uid,
                              const DemoPerson& person, std::chrono::sys_days today);

}  // namespace kelvari::seed
