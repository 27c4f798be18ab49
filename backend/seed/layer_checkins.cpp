// The weekly check-ins: twelve weeks of history per person who checks in, with the ledger
// entries the reward would have written (same ids, so the reward trigger, seeing them when the
// layer's writes are replayed, credits nothing twice) and the coins added to each balance.
#include "seed/checkin_history.h"
#include "seed/demo_layers.h"
#include "seed/demo_roster.h"

namespace kelvari::seed {

namespace {

LayerContent build(const LayerInput& input) {
  LayerContent out;
  for (const auto& person : demo_people()) {
    const std::string uid = demo_uid(person);
    PersonHistory history = checkin_history(input.org_id, uid, person, input.today);
    if (history.checkins.empty()) continue;
    for (auto& d : history.ledger) out.documents.push_back(std::move(d));
    for (auto& d : history.checkins) out.documents.push_back(std::move(d));
    out.increments.push_back({"orgs/" + input.org_id + "/users/" + uid, "ruviRodos", history.coins});
  }
  return out;
}

}  // namespace

SeedLayer checkins_layer() { return {"checkins", build}; }

}  // namespace kelvari::seed
