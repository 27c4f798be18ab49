// Entry point for the server assembly: brings the demo organisation of the running backend's
// stores up to date (on every start, and for `kelvari-backend seed`), logging each layer it
// applies ("seed: applied layer checkins").
#pragma once

#include "module/module_context.h"
#include "seed/demo_seed.h"

namespace kelvari::seed {

// Options from the environment (KELVARI_DEMO_PASSWORD, today's date). `create_if_absent`: see
// SeedOptions. The report's `lines` are meant for the start message.
Result<SeedReport> seed_demo_org(backend::ModuleContext& context, bool create_if_absent);

}  // namespace kelvari::seed
