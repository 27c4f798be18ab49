// Entry point for the server assembly: seeds the demo organisation into the running backend's
// stores (on first start of an empty data folder, and for `kelvari-backend seed`).
#pragma once

#include "module/module_context.h"
#include "seed/demo_seed.h"

namespace kelvari::seed {

// Options from the environment (KELVARI_DEMO_PASSWORD, today's date). Idempotent, see
// demo_seed.h. The report's `lines` are meant for the start message.
backend::Result<SeedReport> seed_demo_org(backend::ModuleContext& context);

}  // namespace kelvari::seed
