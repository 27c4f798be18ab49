// One layer of the demo organisation: the accounts and documents one feature adds to it. The
// demo seed is a list of layers (demo_layers.h), each applied once to the demo organisation and
// recorded in its seed state (seed_state.h), so a data folder seeded before a feature existed
// gains that feature's demo data at the next start.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kelvari::seed {

struct SeedAccount {
  std::string uid;
  std::string email;
  std::string display_name;
  nlohmann::json claims = nlohmann::json::object();  // {"orgId": "demo"}, or {} for noorg@
  std::string role;  // for the start message: "admin", "manager", "employee", "sans organisation"
  bool active = true;
};

struct SeedDocument {
  std::string path;       // "orgs/demo/users/demo-claire-dubois"
  nlohmann::json fields;  // Firestore proto3 JSON: {"name": {"stringValue": "…"}, …}
};

// A number a layer adds to a document an earlier layer wrote (a balance credited by the
// layer's ledger entries).
struct SeedIncrement {
  std::string path;
  std::string field;  // a top-level integer field
  std::int64_t amount = 0;
};

// A field a layer sets on a document an earlier layer wrote (a wallet's pending celebration).
struct SeedFieldSet {
  std::string path;
  std::string field;    // a top-level field
  nlohmann::json value;  // proto3 JSON, e.g. {"mapValue": {...}}
};

struct LayerContent {
  std::vector<SeedAccount> accounts;       // created when no account has that e-mail or uid
  std::vector<SeedDocument> documents;     // created when absent, never replacing anything
  std::vector<SeedIncrement> increments;   // applied to documents that exist
  std::vector<SeedFieldSet> field_sets;    // applied to documents that exist
};

struct LayerInput {
  std::string org_id;
  // The day the layer is applied: every date in it is relative to this day (weeks through
  // iso_week_of), so a layer added months after the organisation reads as recent.
  std::chrono::sys_days today{};
};

struct SeedLayer {
  std::string name;  // recorded in the seed state: never rename a layer once released
  LayerContent (*build)(const LayerInput& input) = nullptr;  // pure and deterministic
};

}  // namespace kelvari::seed
