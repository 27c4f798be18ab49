// The demo organisation "Kelvari Démo": its accounts and every document, built as plain data.
// Building is pure and deterministic for a given `today`, so tests can pin the content; writing
// it into a data folder is demo_seed.h.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kelvari::seed {

// The setting that holds the demo accounts' password, and its default (written in the README).
inline constexpr const char* kDemoPasswordSetting = "KELVARI_DEMO_PASSWORD";
inline constexpr const char* kDefaultDemoPassword = "kelvari-demo";

struct SeedOptions {
  std::string org_id = "demo";
  std::string password = kDefaultDemoPassword;
  // The check-in history covers the 12 ISO weeks before the week of this day.
  std::chrono::sys_days today{};
};

// Options for a real start: the password from KELVARI_DEMO_PASSWORD (else the default) and
// today's UTC date.
SeedOptions seed_options_from_environment();

struct SeedAccount {
  std::string uid;
  std::string email;
  std::string display_name;
  nlohmann::json claims = nlohmann::json::object();  // {"orgId": "demo"}, or {} for noorg@
  std::string role;  // for the start message: "admin", "manager", "employee", "sans organisation"
  bool active = true;
};

struct SeedDocument {
  std::string path;     // "orgs/demo/users/demo-claire-dubois"
  nlohmann::json fields;  // Firestore proto3 JSON: {"name": {"stringValue": "…"}, …}
};

struct DemoOrg {
  std::string org_id;
  std::vector<SeedAccount> accounts;
  std::vector<SeedDocument> documents;  // parents before children
};

DemoOrg build_demo_org(const SeedOptions& options);

// Lines for the start message: one per well-known account, and the setting that holds the
// password. Never the password itself.
std::vector<std::string> demo_account_lines(const DemoOrg& org);

}  // namespace kelvari::seed
