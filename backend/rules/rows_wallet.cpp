// A member's wallet and coin ledger. Balances and ledger entries are written by the server
// logic only; the owner reads them and clears the celebration the wallet overlay has shown.
#include "rules/catalog.h"

namespace kelvari::rules {

namespace {

// The celebration overlay clears what it has shown, and touches nothing else of the wallet.
bool clears_celebration_only(const RuleContext& c) {
  if (!when::only_changes({"pendingCelebration"})(c) || !c.request.after) return false;
  auto it = c.request.after->find("pendingCelebration");
  return it != c.request.after->end() && it->second.is_null();
}

}  // namespace

void add_wallet_rows(RulesTable& table, const RulesSettings&) {
  Row wallet{"orgs/{orgId}/wallets/{uid}", "the owner reads their wallet and clears its pending celebration"};
  wallet.read(when::owner("uid"));
  wallet.update = when::all({when::owner("uid"), clears_celebration_only});
  table.add(std::move(wallet));

  table.add(Row{"orgs/{orgId}/users/{uid}/ledger/{entryId}", "the owner reads their ledger"}.read(when::owner("uid")));
}

}  // namespace kelvari::rules
