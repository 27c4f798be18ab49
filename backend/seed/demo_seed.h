// Writes the demo organisation into a data folder's stores, layer by layer (demo_layers.h).
// Each layer missing from the organisation's seed state is applied in one atomic commit
// together with its record, so it is applied once: a second run (or a run after people have
// used the demo) writes nothing. A layer never replaces a document: if one of its documents
// exists, the layer is not applied and the run stops with an error. Only an organisation the
// seed created is touched (seed_state.h).
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "core/result.h"
#include "seed/demo_org.h"

namespace kelvari::fs {
class DocumentStore;
}
namespace kelvari::auth {
class AccountStore;
}

namespace kelvari::seed {

struct SeedReport {
  std::size_t accounts_created = 0;
  // Demo accounts present before this run. With `lines`, filled when the run could create
  // something (`create_if_absent`, or a layer applied).
  std::size_t accounts_kept = 0;
  std::size_t documents_written = 0;    // by the layers applied in this run
  bool organisation_existed = false;
  bool first_seed_recorded = false;     // an organisation of the seed before layers, now recorded
  bool not_a_demo = false;              // the organisation id is someone else's: nothing written
  std::vector<std::string> layers_applied;
  std::vector<std::string> lines;       // for the start message (no password)
};

// Failures keep the code of the store that refused (an account, a read or a commit of the
// documents); the message names the account or the layer.
Result<SeedReport> seed_demo_org(fs::DocumentStore& store, auth::AccountStore& accounts,
                                          const SeedOptions& options, std::span<const SeedLayer> layers);
// With demo_layers().
Result<SeedReport> seed_demo_org(fs::DocumentStore& store, auth::AccountStore& accounts,
                                          const SeedOptions& options);

}  // namespace kelvari::seed
