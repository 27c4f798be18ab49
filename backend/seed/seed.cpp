#include "seed/seed.h"

#include "seed/demo_layers.h"

namespace kelvari::seed {

namespace {

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& name : names) out += (out.empty() ? "" : ", ") + name;
  return out;
}

void log_report(backend::Logger& log, const SeedOptions& options, const SeedReport& report) {
  if (report.not_a_demo)
    log.warn("seed", "orgs/" + options.org_id + " was not created by the seed: no demo layer is applied to it");
  if (report.first_seed_recorded)
    log.info("seed", "recorded the demo organisation seeded before layers (it holds " +
                         joined(layers_of_the_first_seed()) + ")");
  for (const auto& name : report.layers_applied) log.info("seed", "applied layer " + name);
}

}  // namespace

Result<SeedReport> seed_demo_org(backend::ModuleContext& context, bool create_if_absent) {
  if (!context.store || !context.accounts)
    return Status{StatusCode::failed_precondition, "the stores are not open yet"};
  SeedOptions options = seed_options_from_environment();
  options.create_if_absent = create_if_absent;
  auto report = seed_demo_org(*context.store, *context.accounts, options);
  if (report && context.log) log_report(*context.log, options, *report);
  return report;
}

}  // namespace kelvari::seed
