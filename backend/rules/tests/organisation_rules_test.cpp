// The organisation, its team tree, profiles and manager scopes (rows_organisation.cpp):
// role × path × operation → allow/deny.
#include <gtest/gtest.h>

#include "role_table.h"
#include "rules/catalog.h"

namespace kelvari::rules {
namespace {

using namespace testing;
using fs::Map;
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

// What the owner may put in the profile fields colleagues' pages render.
TEST(ProfileRules, OwnerEditsKeepASafeShape) {
  const std::string own_avatar = "orgs%2Fo1%2Fusers%2Fu-emp%2Favatar%2Favatar_1.png";
  const std::string address = "http://127.0.0.1:41234/v0/b/kelvari-local.appspot.com/o/";
  struct Case {
    const char* what;
    const char* field;
    Value value;
    bool allowed;
  };
  const Case cases[] = {
      {"pseudo", "pseudo", Value::string("Lulu"), true},
      {"pseudo of 3 accented characters", "pseudo", Value::string("Éva"), true},
      {"pseudo of 50 characters", "pseudo", Value::string(std::string(50, 'a')), true},
      {"pseudo of 51 characters", "pseudo", Value::string(std::string(51, 'a')), false},
      {"pseudo of 900 KB", "pseudo", Value::string(std::string(900 * 1024, 'a')), false},
      {"pseudo of 2 characters", "pseudo", Value::string("ab"), false},
      {"pseudo not trimmed", "pseudo", Value::string(" lulu"), false},
      {"pseudo ending in a no-break space", "pseudo", Value::string("lulu\u00a0"), false},
      {"pseudo as a map", "pseudo", Value::map({{"a", Value::string("lulu")}}), false},
      {"photo cleared", "photoURL", Value::null(), true},
      {"photo: own avatar's download address", "photoURL", Value::string(address + own_avatar + "?alt=media&token=t1"), true},
      {"photo: on localhost", "photoURL",
       Value::string("http://localhost:8000/v0/b/b/o/" + own_avatar + "?alt=media&token=t1"), true},
      {"photo as a number", "photoURL", Value::integer(7), false},
      {"photo: javascript:", "photoURL", Value::string("javascript:alert(1)"), false},
      {"photo: outside address", "photoURL", Value::string("https://tracker.example/v0/b/b/o/" + own_avatar + "?alt=media"), false},
      {"photo: another member's avatar", "photoURL",
       Value::string(address + "orgs%2Fo1%2Fusers%2Fu-mgr%2Favatar%2Fa.png?alt=media&token=t"), false},
      {"photo: own folder, not the avatar", "photoURL",
       Value::string(address + "orgs%2Fo1%2Fusers%2Fu-emp%2Fother%2Fa.png?alt=media&token=t"), false},
      {"photo: metadata, not the file", "photoURL", Value::string(address + own_avatar), false},
      {"photo path: own avatar", "photoPath", Value::string("orgs/o1/users/u-emp/avatar/avatar_1.png"), true},
      {"photo path cleared", "photoPath", Value::null(), true},
      {"photo path: another member's avatar", "photoPath", Value::string("orgs/o1/users/u-mgr/avatar/avatar_1.png"), false},
      {"photo path: climbing out", "photoPath", Value::string("orgs/o1/users/u-emp/avatar/../../u-mgr/avatar/a.png"), false},
      {"feature seen", "featuresSeen.pronos_intro", Value::boolean(true), true},
      {"feature seen at a time", "featuresSeen.pronos_intro", Value::timestamp({1797206400, 0}), true},
      {"feature seen as text", "featuresSeen.pronos_intro", Value::string("<img src=x>"), false},
      {"feature seen as a map", "featuresSeen.pronos_intro", Value::map({{"a", Value::boolean(true)}}), false},
  };
  RulesTable table = document_rules({});
  const Map before = profile();
  for (const Case& c : cases) {
    Map after = with(with(before, c.field, c.value), "updatedAt", Value::integer(1));
    AccessRequest req;
    req.who = Principal::user("u-emp", "o1");
    req.op = Operation::update;
    req.path = split_path("orgs/o1/users/u-emp");
    req.before = &before;
    req.after = &after;
    EXPECT_EQ(table.check(req).allowed, c.allowed) << c.what;
  }
}

}  // namespace
}  // namespace kelvari::rules
