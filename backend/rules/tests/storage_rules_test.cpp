// Storage objects (rows_storage.cpp): each member uploads into their own folders only.
#include <gtest/gtest.h>

#include "role_table.h"
#include "rules/catalog.h"

namespace kelvari::rules {
namespace {

using namespace testing;

TEST(StorageRules, OwnFoldersOnly) {
  const Case cases[] = {
      {"orgs/o1/users/u-emp/avatar/avatar_1.png", Operation::create, {}, {}, "--+--+"},
      {"orgs/o1/users/u-emp/avatar/avatar_1.png", Operation::update, {}, {}, "--+--+"},
      {"orgs/o1/users/u-emp/avatar/avatar_1.png", Operation::remove, {}, {}, "--+--+"},
      {"orgs/o1/users/u-emp/avatar/avatar_1.png", Operation::get, {}, {}, "--++++"},
      {"orgs/o1/users/u-emp/avatar/nested/x.png", Operation::create, {}, {}, "-----+"},
      {"orgs/o1/teamGifts/g1/contributions/u-emp/contribution_1.gif", Operation::create, {}, {}, "--+--+"},
      {"orgs/o1/teamGifts/g1/contributions/u-emp/contribution_1.gif", Operation::get, {}, {}, "--++++"},
      {"orgs/o1/users/u-emp/other/x.png", Operation::create, {}, {}, "-----+"},
      {"public/x.png", Operation::create, {}, {}, "-----+"},
  };
  expect_decisions(storage_rules({}), platform_roles(), cases);
}

}  // namespace
}  // namespace kelvari::rules
