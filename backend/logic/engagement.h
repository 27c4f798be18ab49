#pragma once
// The engagement snapshot behind each member's pulse, orgs/{org}/users/{uid}/engagement/current:
// `moodScore` (0..100), `previousScore` (the score of the previous day), `level`,
// `regularityGate` (the cap in force, or null) and `recentActions` (the last 30 days).
//
// Recomputed every night at 03:00 local time for every active member, after each check-in for
// its author, at start for members who have activity but no snapshot yet (so seeded data shows
// a pulse at once), and on demand (`kelvari-backend engagement run`). The formula is in
// backend/logic/README.md.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "core/timestamp.h"
#include "functions/runtime.h"

namespace kelvari::logic {

struct CheckinFact {
  std::string week_key;
  std::string status;            // "working", "on_leave", "sick"
  std::optional<double> score;   // working check-ins: mean of the five answers
  std::optional<fs::Timestamp> submitted_at;
};

struct Action {
  fs::Timestamp at;
  std::string type;  // "checkin" or the ledger source ("gift", "quiz_win", ...)
};

struct EngagementInputs {
  std::vector<CheckinFact> checkins;
  std::vector<Action> actions;  // every dated activity, check-ins included
};

struct EngagementResult {
  double score = 0;     // 0..100, one decimal, after the cap
  std::string level;    // "starter" … "leader"
  std::optional<std::string> gate;  // "driver_gate" or "max_gate" when a cap lowered the score
  int checkin_weeks = 0;            // weeks with a check-in in the window (at most 8)
  std::optional<double> mood_average;
  int active_days_7 = 0, active_days_30 = 0;
  std::vector<Action> recent;       // last 30 days, newest first
};

// The level a score falls in: starter 0–19, explorer 20–39, engaged 40–59, consistent 60–74,
// driver 75–89, leader 90–100.
std::string level_for(double score);

// Pure computation at `now` (the local week of `now` is the current week).
EngagementResult compute_engagement(const EngagementInputs& inputs, fs::Timestamp now);

// Reads a member's check-ins and ledger and writes their snapshot. With `only_if_missing`,
// a member who already has one is left alone. Nobody gets a first snapshot without any
// activity (their pulse stays "en préparation"). Returns whether a snapshot was written.
Result<bool> recompute_engagement(functions::Admin& admin, const std::string& org_id, const std::string& uid,
                                      bool only_if_missing = false);

struct EngagementRun {
  int organisations = 0, members = 0, written = 0, failed = 0;
};
// Every active member (`isActive` true) of every organisation.
EngagementRun run_engagement(functions::Admin& admin, bool only_if_missing = false);

struct EngagementSchedule {
  int hour = 3, minute = 0;  // local time of the nightly run
};
void register_engagement(functions::Runtime& runtime, EngagementSchedule schedule = {});

}  // namespace kelvari::logic
