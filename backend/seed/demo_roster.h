// Who and what the demo organisation contains: its teams and its people. Plain tables, so the
// demo can be read (and changed) in one place.
#pragma once

#include <string>
#include <vector>

namespace kelvari::seed {

struct DemoTeam {
  std::string id;
  std::string name;
  std::string parent_id;  // empty for a top-level team
  std::string path;       // sort key of the tree: "02.01" sits under "02"
  bool active = true;
};

struct DemoPerson {
  std::string first_name;
  std::string last_name;
  std::string email;
  std::string pseudo;
  std::string role;        // "admin", "manager" or "employee"
  bool is_manager = false; // manager rights whatever the role
  std::string primary_team;
  std::vector<std::string> extra_teams;
  bool active = true;
  // Typical answer level 1..5 and how it drifts over the weeks (points per week, signed).
  double mood = 3.5;
  double drift = 0.0;
  bool checks_in = true;  // false: no check-in history at all
};

const std::vector<DemoTeam>& demo_teams();
const std::vector<DemoPerson>& demo_people();

// "demo-lea-bernard": plain ASCII, safe in document ids and paths.
std::string demo_uid(const DemoPerson& person);

// The account that signs in but belongs to no organisation (no "orgId" claim, no profile).
inline constexpr const char* kNoOrgEmail = "noorg@demo.kelvari.test";

}  // namespace kelvari::seed
