// A member's engagement snapshot (rows_engagement.cpp): role × path × operation → allow/deny.
#include <gtest/gtest.h>

#include "role_table.h"
#include "rules/catalog.h"

namespace kelvari::rules {
namespace {

using namespace testing;

TEST(EngagementRules, RoleByPathByOperation) {
  const Case cases[] = {
      {"orgs/o1/users/u-emp/engagement/current", Operation::get, plain(), {}, "--+--+"},
      {"orgs/o1/users/u-emp/engagement/current", Operation::update, plain(), plain(), "-----+"},
  };
  expect_decisions(document_rules({}), platform_roles(), cases);
}

}  // namespace
}  // namespace kelvari::rules
