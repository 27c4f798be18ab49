// Writes the demo organisation into a data folder's stores. Idempotent: accounts that exist
// (by e-mail) are kept as they are, and the documents are written only when the organisation
// document is absent, in one atomic commit, so a second run (or a run after people have used
// the demo) never duplicates or overwrites anything.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "http/result.h"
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
  std::size_t accounts_kept = 0;        // already present
  std::size_t documents_written = 0;    // 0 when the organisation was already there
  bool organisation_existed = false;
  std::vector<std::string> lines;       // for the start message (no password)
};

// Error codes: "accounts" (an account could not be created), "documents" (the commit failed).
backend::Result<SeedReport> seed_demo_org(fs::DocumentStore& store, auth::AccountStore& accounts,
                                          const SeedOptions& options);

}  // namespace kelvari::seed
