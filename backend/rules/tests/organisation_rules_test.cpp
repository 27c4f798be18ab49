// The organisation, its team tree, profiles and manager scopes (rows_organisation.cpp):
// role × path × operation → allow/deny.
#include <gtest/gtest.h>

#include "role_table.h"
#include "rules/catalog.h"

namespace kelvari::rules {
namespace {

using namespace testing;
using fs::Value;

TEST(OrganisationRules, RoleByPathByOperation) {
  const fs::Map lea = profile();
  const Case cases[] = {
      {"orgs/o1", Operation::get, plain(), {}, "--++++"},
      {"orgs/o1", Operation::update, plain(), plain(), "-----+"},
      {"orgs/o1/services/s1", Operation::get, plain(), {}, "--++++"},
      {"orgs/o1/services", Operation::list, {}, {}, "--++++"},
      {"orgs/o1/services/s1", Operation::create, {}, plain(), "-----+"},
      {"orgs/o1/users/u-emp", Operation::get, lea, {}, "--++++"},
      {"orgs/o1/users", Operation::list, {}, {}, "--++++"},
      {"orgs/o1/users/u-emp", Operation::update, lea,
       with(with(lea, "pseudo", Value::string("lulu")), "updatedAt", Value::integer(1)), "--+--+", "nickname"},
      {"orgs/o1/users/u-emp", Operation::update, lea, with(lea, "featuresSeen.pronos_intro", Value::boolean(true)),
       "--+--+", "a feature seen"},
      {"orgs/o1/users/u-emp", Operation::update, lea, with(lea, "ruviRodos", Value::integer(9999)), "-----+",
       "balance"},
      {"orgs/o1/users/u-emp", Operation::update, lea, with(lea, "role", Value::string("admin")), "-----+", "role"},
      {"orgs/o1/users/u-emp", Operation::create, {}, lea, "-----+"},
      {"orgs/o1/users/u-emp", Operation::remove, lea, {}, "-----+"},
      {"orgs/o1/managerScopes/u-emp", Operation::get, plain(), {}, "--+--+"},
      {"orgs/o1/managerScopes/u-emp", Operation::update, plain(), plain(), "-----+"},
  };
  expect_decisions(document_rules({}), platform_roles(), cases);
}

}  // namespace
}  // namespace kelvari::rules
