// One person of the demo organisation: their sign-in account, profile, wallet and welcome
// credit, as every layer that brings people writes them.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "seed/demo_roster.h"
#include "seed/seed_layer.h"
#include "seed/wire_values.h"

namespace kelvari::seed {

inline constexpr std::int64_t kWelcomeCoins = 100;  // every balance's first credit

// When the organisation and its people "were created": before the check-in history starts, so
// the demo looks lived-in.
wire::Time demo_created_at(std::chrono::sys_days today);

// Adds the person's account, profile (with `balance` Ruvirodos), wallet and welcome ledger entry.
void add_person(LayerContent& out, const std::string& org_id, const DemoPerson& person, wire::Time created,
                std::int64_t balance);

}  // namespace kelvari::seed
