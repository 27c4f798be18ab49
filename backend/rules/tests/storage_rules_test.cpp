// Storage objects (rows_storage.cpp): each member uploads into their own folders only.
#include <gtest/gtest.h>

#include "role_table.h"
#include "rules/catalog.h"

namespace kelvari::rules {
namespace {

using namespace testing;

// An object being written, as the storage service shows it to the rules.
fs::Map object(const char* content_type) {
  return {{"contentType", fs::Value::string(content_type)}, {"size", fs::Value::integer(70)}};
}

TEST(StorageRules, OwnFoldersOnly) {
  const Case cases[] = {
      {"orgs/o1/users/u-emp/avatar/avatar_1.png", Operation::create, {}, object("image/png"), "--+--+"},
      {"orgs/o1/users/u-emp/avatar/avatar_1.png", Operation::update, {}, object("image/webp"), "--+--+"},
      {"orgs/o1/users/u-emp/avatar/avatar_1.png", Operation::create, {}, object("text/html"), "-----+", "a page as avatar"},
      {"orgs/o1/users/u-emp/avatar/avatar_1.png", Operation::update, {}, object("application/octet-stream"), "-----+",
       "an avatar turned into something else"},
      {"orgs/o1/users/u-emp/avatar/avatar_1.png", Operation::create, {}, {}, "-----+", "nothing said of the object"},
      {"orgs/o1/users/u-emp/avatar/avatar_1.png", Operation::remove, {}, {}, "--+--+"},
      {"orgs/o1/users/u-emp/avatar/avatar_1.png", Operation::get, {}, {}, "--++++"},
      {"orgs/o1/users/u-emp/avatar/nested/x.png", Operation::create, {}, object("image/png"), "-----+"},
      {"orgs/o1/teamGifts/g1/contributions/u-emp/contribution_1.gif", Operation::create, {}, object("image/gif"), "--+--+"},
      {"orgs/o1/teamGifts/g1/contributions/u-emp/clip.mp4", Operation::create, {}, object("video/mp4"), "--+--+"},
      {"orgs/o1/teamGifts/g1/contributions/u-emp/contribution_1.gif", Operation::get, {}, {}, "--++++"},
      {"orgs/o1/users/u-emp/other/x.png", Operation::create, {}, {}, "-----+"},
      {"public/x.png", Operation::create, {}, {}, "-----+"},
  };
  expect_decisions(storage_rules({}), platform_roles(), cases);
}

}  // namespace
}  // namespace kelvari::rules
