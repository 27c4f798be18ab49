// A member's wallet and ledger (rows_wallet.cpp): role × path × operation → allow/deny.
// The celebration flag's cases sit with the check-in reward's, in wellbeing_rules_test.cpp.
#include <gtest/gtest.h>

#include "role_table.h"
#include "rules/catalog.h"

namespace kelvari::rules {
namespace {

using namespace testing;

TEST(WalletRules, RoleByPathByOperation) {
  const Case cases[] = {
      {"orgs/o1/users/u-emp/ledger/l1", Operation::get, plain(), {}, "--+--+"},
      {"orgs/o1/users/u-emp/ledger", Operation::list, {}, {}, "--+--+"},
      {"orgs/o1/users/u-emp/ledger/l1", Operation::create, {}, plain(), "-----+"},
      {"orgs/o1/wallets/u-emp", Operation::get, plain(), {}, "--+--+"},
      {"orgs/o1/wallets/u-emp", Operation::update, plain(), plain(), "-----+"},
  };
  expect_decisions(document_rules({}), platform_roles(), cases);
}

}  // namespace
}  // namespace kelvari::rules
