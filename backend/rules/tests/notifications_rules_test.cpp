// A member's notifications (rows_notifications.cpp): role × path × operation → allow/deny.
#include <gtest/gtest.h>

#include "role_table.h"
#include "rules/catalog.h"

namespace kelvari::rules {
namespace {

using namespace testing;
using fs::Value;

TEST(NotificationRules, RoleByPathByOperation) {
  const fs::Map unread = {{"type", Value::string("gift_received")}, {"isRead", Value::boolean(false)},
                          {"title", Value::string("Cadeau")}};
  const fs::Map read = with(with(unread, "isRead", Value::boolean(true)), "readAt", Value::integer(5));
  const Case cases[] = {
      {"orgs/o1/users/u-emp/notifications/n1", Operation::get, unread, {}, "--+--+"},
      {"orgs/o1/users/u-emp/notifications", Operation::list, {}, {}, "--+--+"},
      {"orgs/o1/users/u-emp/notifications/n1", Operation::update, unread, read, "--+--+", "mark read"},
      {"orgs/o1/users/u-emp/notifications/n1", Operation::update, unread,
       with(with(unread, "isRead", Value::boolean(true)), "title", Value::string("x")), "-----+",
       "mark read and retitle"},
      {"orgs/o1/users/u-emp/notifications/n1", Operation::update, read, unread, "-----+", "back to unread"},
      {"orgs/o1/users/u-emp/notifications/n1", Operation::create, {}, unread, "-----+"},
      {"orgs/o1/users/u-emp/notifications/n1", Operation::remove, unread, {}, "-----+"},
  };
  expect_decisions(document_rules({}), platform_roles(), cases);
}

}  // namespace
}  // namespace kelvari::rules
