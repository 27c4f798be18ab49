#include "demo_org.h"

#include <cstdlib>
#include <map>

#include "seed/demo_layers.h"
#include "seed/demo_roster.h"

namespace kelvari::seed {

namespace {

using namespace std::chrono;

void add_to(SeedDocument& doc, const SeedIncrement& inc) {
  auto& value = doc.fields[inc.field]["integerValue"];
  const std::int64_t before = value.is_string() ? std::stoll(value.get<std::string>()) : 0;
  value = std::to_string(before + inc.amount);
}

}  // namespace

SeedOptions seed_options_from_environment() {
  SeedOptions options;
  if (const char* pw = std::getenv(kDemoPasswordSetting); pw && *pw) options.password = pw;
  options.today = floor<days>(system_clock::now());
  return options;
}

DemoOrg build_demo_org(const SeedOptions& options, std::span<const SeedLayer> layers) {
  DemoOrg org;
  org.org_id = options.org_id;
  std::map<std::string, size_t> index;  // path → position in org.documents
  for (const SeedLayer& layer : layers) {
    LayerContent content = layer.build({options.org_id, options.today});
    for (auto& a : content.accounts) org.accounts.push_back(std::move(a));
    for (auto& d : content.documents) {
      index[d.path] = org.documents.size();
      org.documents.push_back(std::move(d));
    }
    for (const auto& inc : content.increments)
      if (auto it = index.find(inc.path); it != index.end()) add_to(org.documents[it->second], inc);
    for (const auto& set : content.field_sets)
      if (auto it = index.find(set.path); it != index.end()) org.documents[it->second].fields[set.field] = set.value;
  }
  return org;
}

DemoOrg build_demo_org(const SeedOptions& options) { return build_demo_org(options, demo_layers()); }

std::vector<std::string> demo_account_lines(const DemoOrg& org) {
  std::vector<std::string> lines;
  lines.push_back("Demo organisation \"Kelvari Démo\" (org id \"" + org.org_id + "\"), accounts:");
  size_t others = 0;
  for (const auto& a : org.accounts) {
    const bool well_known = a.email.rfind("admin@", 0) == 0 || a.email.rfind("manager@", 0) == 0 ||
                            a.email.rfind("employee@", 0) == 0 || a.email == kNoOrgEmail;
    if (well_known) lines.push_back("  " + a.email + " (" + a.role + ")");
    else ++others;
  }
  lines.push_back("  and " + std::to_string(others) + " colleagues (firstname.lastname@demo.kelvari.test)");
  lines.push_back(std::string("Password: the value of ") + kDemoPasswordSetting +
                  " (see README; default applies when unset)");
  return lines;
}

}  // namespace kelvari::seed
