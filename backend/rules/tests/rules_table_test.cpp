// The assembled document table as a whole: what no row grants, the test setting's sandbox,
// queries decided from their filters, and tokens without a matching organisation. Each
// feature's own rows have their table in <feature>_rules_test.cpp.
#include <gtest/gtest.h>

#include "role_table.h"
#include "rules/catalog.h"
#include "rules/document_access.h"

namespace kelvari::rules {
namespace {

using namespace testing;
using fs::Map;
using fs::Value;

TEST(DocumentRules, WhatNoRowGrantsIsTheServerLogicsAlone) {
  const Case cases[] = {
      {"orgs/o1/stats/weekly", Operation::get, plain(), {}, "-----+"},
      {"orgs/o1/stats/weekly", Operation::create, {}, plain(), "-----+"},
      {"orgs/o1/managerStats/weekly_global_2026-W50", Operation::get, plain(), {}, "-----+"},
      {"orgs/o1/coinEvents/e1", Operation::create, {}, plain(), "-----+"},
      {"orgs/o1/_seed/state", Operation::get, plain(), {}, "-----+", "the demo seed's record"},
      {"orgs/o1/_seed", Operation::list, {}, {}, "-----+", "the demo seed's record"},
      {"orgs/o1/_seed/state", Operation::update, plain(), plain(), "-----+", "the demo seed's record"},
      {"sandbox/a/b/c", Operation::get, plain(), {}, "-----+", "test setting off"},
      {"elsewhere/x", Operation::get, plain(), {}, "-----+"},
  };
  expect_decisions(document_rules({}), platform_roles(), cases);
}

TEST(DocumentRules, SandboxOnlyUnderTheTestSetting) {
  const Case cases[] = {
      {"sandbox/a/b/c", Operation::get, plain(), {}, "-+++++"},
      {"sandbox/a", Operation::create, {}, plain(), "-+++++"},
      {"sandbox/a/items", Operation::list, {}, {}, "-+++++"},
      {"orgs/o1/stats/weekly", Operation::get, plain(), {}, "-----+"},
  };
  expect_decisions(document_rules({.test_sandbox = true}), platform_roles(), cases);
}

fs::Query notifications_query(std::optional<fs::Filter> where) {
  fs::Query q;
  q.parent = fs::ResourcePath({"orgs", "o1", "users", "u-emp"});
  q.collection_id = "notifications";
  q.where = std::move(where);
  return q;
}

TEST(QueryRules, DecidedFromCollectionAndEqualityFilters) {
  DocumentAccess access(document_rules({.test_sandbox = true}), {});
  Principal emp = Principal::user("u-emp", "o1"), mgr = Principal::user("u-mgr", "o1");
  auto eq = [](const char* f, Value v) { return fs::Filter::compare(fs::FieldPath::parse(f).value(), fs::FieldOp::equal, v); };

  EXPECT_TRUE(access.may_query(emp, notifications_query(eq("isRead", Value::boolean(false)))).allowed);
  EXPECT_FALSE(access.may_query(mgr, notifications_query({})).allowed);

  // A row that depends on a field: only queries pinning that field to the caller pass.
  RulesTable table;
  table.add(Row{"orgs/{orgId}/checkins/{id}", "own"}.read(when::all({when::member_of_org, when::field_is_caller("userId")})));
  DocumentAccess own(std::move(table), {});
  fs::Query q;
  q.parent = fs::ResourcePath({"orgs", "o1"});
  q.collection_id = "checkins";
  EXPECT_FALSE(own.may_query(emp, q).allowed);
  q.where = eq("userId", Value::string("u-emp"));
  EXPECT_TRUE(own.may_query(emp, q).allowed);
  q.where = eq("userId", Value::string("u-mgr"));
  EXPECT_FALSE(own.may_query(emp, q).allowed);
  q.where = fs::Filter::any_of({eq("userId", Value::string("u-emp")), eq("x", Value::integer(1))});
  EXPECT_FALSE(own.may_query(emp, q).allowed) << "an OR guarantees none of its branches";
  q.where = fs::Filter::compare(fs::FieldPath::parse("userId").value(), fs::FieldOp::in,
                                Value::array({Value::string("u-emp"), Value::string("u-mgr")}));
  EXPECT_FALSE(own.may_query(emp, q).allowed) << "IN over several users returns others' documents";

  // Collection groups: only a row covering the parent's whole subtree allows them.
  fs::Query group;
  group.collection_id = "items";
  group.all_descendants = true;
  EXPECT_FALSE(access.may_query(emp, group).allowed);
  group.parent = fs::ResourcePath({"sandbox", "run1"});
  EXPECT_TRUE(access.may_query(emp, group).allowed);
  group.parent = fs::ResourcePath({"orgs", "o1"});
  EXPECT_FALSE(access.may_query(emp, group).allowed);

  // A root collection group bounded by document names inside the sandbox.
  auto name = [](const char* f, fs::FieldOp op, const char* path) {
    return fs::Filter::compare(fs::FieldPath::key(), op, Value::reference(std::string("projects/p/databases/(default)/documents/") + path));
  };
  group.parent = fs::ResourcePath();
  group.where = fs::Filter::all_of({name("a", fs::FieldOp::greater_than_or_equal, "sandbox/r"),
                                    name("b", fs::FieldOp::less_than, "sandbox/r\xef\xa3\xbf")});
  EXPECT_TRUE(access.may_query(emp, group).allowed);
  group.where = fs::Filter::all_of({name("a", fs::FieldOp::greater_than_or_equal, "orgs/o1"),
                                    name("b", fs::FieldOp::less_than, "sandbox/z")});
  EXPECT_FALSE(access.may_query(emp, group).allowed) << "the range spans other organisations";
  group.where = name("a", fs::FieldOp::greater_than_or_equal, "sandbox/r");
  EXPECT_FALSE(access.may_query(emp, group).allowed) << "a one-sided range";
}

TEST(DocumentRules, MissingOrForeignClaimNeverReachesAnOrganisation) {
  RulesTable table = document_rules({});
  for (const auto& who : {Principal::user("u-emp", std::nullopt), Principal::user("u-emp", "o2"),
                          Principal::user("", "o1")}) {
    AccessRequest req;
    req.who = who;
    req.path = split_path("orgs/o1/users/u-emp");
    Map doc = profile();
    req.before = &doc;
    EXPECT_FALSE(table.check(req).allowed);
  }
}

}  // namespace
}  // namespace kelvari::rules
