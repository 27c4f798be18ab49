// What the seed knows of a data folder's demo organisation: whether the organisation is the
// seed's at all (only then is any layer applied to it), and which layers it already holds.
//
// The organisation document carries the marker `isDemo: true` from the seed; the layers
// applied are recorded in `orgs/{orgId}/_seed/state` (`appliedLayers`: layer name → time),
// a server-only document that no rules row reaches. An organisation written by the seed of
// before layers has neither: it is recognised by what that seed wrote (its name and its
// administrator's profile) and holds exactly layers_of_the_first_seed().
#pragma once

#include <set>
#include <string>

#include "core/result.h"

namespace kelvari::fs {
class DocumentStore;
}

namespace kelvari::seed {

inline constexpr const char* kDemoMarker = "isDemo";
inline constexpr const char* kAppliedLayers = "appliedLayers";

std::string seed_state_path(const std::string& org_id);  // "orgs/{orgId}/_seed/state"

enum class DemoStatus {
  absent,      // no organisation document at that id
  seeded,      // marked as the seed's
  first_seed,  // written by the seed of before layers: not marked, no state yet
  not_demo,    // someone else's organisation: never touched
};

struct DemoState {
  DemoStatus status = DemoStatus::absent;
  std::set<std::string> applied;  // layer names
};

Result<DemoState> read_demo_state(fs::DocumentStore& store, const std::string& org_id);

}  // namespace kelvari::seed
