#pragma once
// The monthly "Voda Award" leaderboard, orgs/{orgId}/leaderboards/monthly_{YYYY-MM}: every active
// member's activity score over the local month, the top 500 in `individual` and the teams'
// mean scores in `teams`. Rebuilt a short while after each change that can move a score, every
// night and at the end of each month; written only when its content changes.
#include <chrono>
#include <cstdint>
#include <string>

#include "core/result.h"
#include "functions/runtime.h"

namespace kelvari::logic {

inline constexpr std::size_t kLeaderboardSize = 500;
inline constexpr std::chrono::seconds kRefreshInterval{60};

// A local calendar month: [start, end) and its key "YYYY-MM".
struct Month {
  std::string key;
  fs::Timestamp start, end;
};
Month local_month_of(fs::Timestamp t);
Month month_before(const Month& m);

// Points of one activity, in tenths (0.1 per reaction received).
struct ActivityPoints {
  static constexpr std::int64_t checkin = 100;
  static constexpr std::int64_t gift_sent = 30;       // at most `gifts_sent_per_day` a day
  static constexpr std::int64_t gift_received = 10;
  static constexpr std::int64_t post = 20;
  static constexpr std::int64_t comment = 10;         // at most `comments_per_day` a day
  static constexpr std::int64_t contribution = 30;
  static constexpr std::int64_t win = 50;
  static constexpr std::int64_t reaction = 1;
  static constexpr int gifts_sent_per_day = 5;
  static constexpr int comments_per_day = 10;
};

// The leaderboard document of `month` as the data says now (without `updatedAt`).
Result<fs::Map> compute_monthly_leaderboard(functions::Admin& admin, const std::string& org_id, const Month& month);

// Computes and writes it when its content differs from the stored one; true when written.
Result<bool> rebuild_monthly_leaderboard(functions::Admin& admin, const std::string& org_id, const Month& month);

// A deleted member leaves the leaderboards of `current` and becomes "Anonyme", without photo,
// in those of other months.
Status remove_from_leaderboards(functions::Admin& admin, const std::string& org_id, const std::string& uid,
                                    const std::string& current_month_key);

struct LeaderboardSettings {
  std::chrono::seconds delay{30};  // KELVARI_LEADERBOARD_DELAY_SECONDS
  int nightly_hour = 3, nightly_minute = 30;
};
// Defaults, with the delay from KELVARI_LEADERBOARD_DELAY_SECONDS when it is a whole number of
// seconds from 0 to 86400.
LeaderboardSettings leaderboard_settings_from_environment();

void register_leaderboards(functions::Runtime& runtime, const LeaderboardSettings& settings);
inline void register_leaderboards(functions::Runtime& runtime) {
  register_leaderboards(runtime, leaderboard_settings_from_environment());
}

}  // namespace kelvari::logic
