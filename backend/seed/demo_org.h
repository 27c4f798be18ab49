// The demo organisation "Kelvari Démo": its accounts and every document, built as plain data
// from the layers of demo_layers.h. Building is pure and deterministic for a given `today`, so
// tests can pin the content; writing it into a data folder is demo_seed.h.
#pragma once

#include <chrono>
#include <span>
#include <string>
#include <vector>

#include "seed/seed_layer.h"

namespace kelvari::seed {

// The setting that holds the demo accounts' password, and its default (written in the README).
inline constexpr const char* kDemoPasswordSetting = "KELVARI_DEMO_PASSWORD";
inline constexpr const char* kDefaultDemoPassword = "kelvari-demo";

struct SeedOptions {
  std::string org_id = "demo";
  std::string password = kDefaultDemoPassword;
  // The day layers are applied (see LayerInput): the check-in history covers the 12 ISO weeks
  // before the week of this day.
  std::chrono::sys_days today{};
  // Whether an absent demo organisation is created (the `seed` command, a first start on an
  // empty data folder) or only an existing one brought up to date (any other start).
  bool create_if_absent = true;
};

// Options for a real start: the password from KELVARI_DEMO_PASSWORD (else the default) and
// today's UTC date.
SeedOptions seed_options_from_environment();

struct DemoOrg {
  std::string org_id;
  std::vector<SeedAccount> accounts;
  std::vector<SeedDocument> documents;  // parents before children
};

// Every layer's content as one organisation, the increments added to the documents they name.
DemoOrg build_demo_org(const SeedOptions& options, std::span<const SeedLayer> layers);
DemoOrg build_demo_org(const SeedOptions& options);  // demo_layers()

// Lines for the start message: one per well-known account, and the setting that holds the
// password. Never the password itself.
std::vector<std::string> demo_account_lines(const DemoOrg& org);

}  // namespace kelvari::seed
