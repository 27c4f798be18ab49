#include "seed/seed.h"

namespace kelvari::seed {

backend::Result<SeedReport> seed_demo_org(backend::ModuleContext& context) {
  if (!context.store || !context.accounts)
    return backend::Error{"documents", "the stores are not open yet"};
  return seed_demo_org(*context.store, *context.accounts, seed_options_from_environment());
}

}  // namespace kelvari::seed
