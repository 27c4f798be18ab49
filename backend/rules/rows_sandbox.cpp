// The test setting's scratch area (KELVARI_TEST_SANDBOX=1): any signed-in caller, any data.
// Absent from the table when the setting is off.
#include "rules/catalog.h"

namespace kelvari::rules {

void add_sandbox_rows(RulesTable& table, const RulesSettings& settings) {
  if (!settings.test_sandbox) return;
  Row sandbox{"sandbox/{rest=**}", "test setting: any signed-in caller, any shape of data"};
  sandbox.read(when::signed_in);
  sandbox.write(when::signed_in);
  table.add(std::move(sandbox));
}

}  // namespace kelvari::rules
