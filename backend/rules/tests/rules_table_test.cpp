// Role × path × operation → allow/deny for every row of the document and storage tables.
#include <gtest/gtest.h>

#include "rules/catalog.h"
#include "rules/document_access.h"

namespace kelvari::rules {
namespace {

using fs::Map;
using fs::Value;

// Columns of the expectation strings: nobody, another organisation, employee (the owner of the
// "own" paths), manager, admin, server logic. '+' = allowed, '-' = refused.
const std::vector<Principal>& roles() {
  static const std::vector<Principal> r = {
      Principal::anonymous(),
      Principal::user("u-x", "o2"),
      Principal::user("u-emp", "o1"),
      Principal::user("u-mgr", "o1"),
      Principal::user("u-adm", "o1"),
      Principal::server(),
  };
  return r;
}
const char* kRoleNames[] = {"none", "other-org", "employee", "manager", "admin", "server"};

Map profile() {
  return {{"displayName", Value::string("Léa Martin")},
          {"role", Value::string("employee")},
          {"ruviRodos", Value::integer(120)},
          {"pseudo", Value::string("lea")},
          {"featuresSeen", Value::map({{"intro", Value::boolean(true)}})}};
}
Map with(Map m, const std::string& field, Value v) {
  auto path = fs::FieldPath::parse(field);
  fs::set_field(m, path.value(), std::move(v));
  return m;
}

enum class Doc { none, profile, profile_pseudo, profile_seen, profile_balance, profile_role,
                 unread, read, read_and_title, back_to_unread, plain };

Map doc_of(Doc d) {
  Map unread = {{"type", Value::string("gift_received")}, {"isRead", Value::boolean(false)},
                {"title", Value::string("Cadeau")}};
  switch (d) {
    case Doc::none: return {};
    case Doc::profile: return profile();
    case Doc::profile_pseudo: return with(with(profile(), "pseudo", Value::string("lulu")), "updatedAt", Value::integer(1));
    case Doc::profile_seen: return with(profile(), "featuresSeen.pronos_intro", Value::boolean(true));
    case Doc::profile_balance: return with(profile(), "ruviRodos", Value::integer(9999));
    case Doc::profile_role: return with(profile(), "role", Value::string("admin"));
    case Doc::unread: return unread;
    case Doc::read: return with(with(unread, "isRead", Value::boolean(true)), "readAt", Value::integer(5));
    case Doc::read_and_title: return with(with(unread, "isRead", Value::boolean(true)), "title", Value::string("x"));
    case Doc::back_to_unread: return unread;
    case Doc::plain: return {{"a", Value::integer(1)}};
  }
  return {};
}

struct Case {
  const char* path;
  Operation op;
  Doc before;  // get/update/delete: the stored document
  Doc after;   // create/update: the document after the write
  const char* expect;  // one char per role
};

// "own" = the employee's (u-emp) documents.
const Case kDocumentCases[] = {
    {"orgs/o1", Operation::get, Doc::plain, Doc::none, "--++++"},
    {"orgs/o1", Operation::update, Doc::plain, Doc::plain, "-----+"},
    {"orgs/o1/services/s1", Operation::get, Doc::plain, Doc::none, "--++++"},
    {"orgs/o1/services", Operation::list, Doc::none, Doc::none, "--++++"},
    {"orgs/o1/services/s1", Operation::create, Doc::none, Doc::plain, "-----+"},
    {"orgs/o1/users/u-emp", Operation::get, Doc::profile, Doc::none, "--++++"},
    {"orgs/o1/users", Operation::list, Doc::none, Doc::none, "--++++"},
    {"orgs/o1/users/u-emp", Operation::update, Doc::profile, Doc::profile_pseudo, "--+--+"},
    {"orgs/o1/users/u-emp", Operation::update, Doc::profile, Doc::profile_seen, "--+--+"},
    {"orgs/o1/users/u-emp", Operation::update, Doc::profile, Doc::profile_balance, "-----+"},
    {"orgs/o1/users/u-emp", Operation::update, Doc::profile, Doc::profile_role, "-----+"},
    {"orgs/o1/users/u-emp", Operation::create, Doc::none, Doc::profile, "-----+"},
    {"orgs/o1/users/u-emp", Operation::remove, Doc::profile, Doc::none, "-----+"},
    {"orgs/o1/managerScopes/u-emp", Operation::get, Doc::plain, Doc::none, "--+--+"},
    {"orgs/o1/managerScopes/u-emp", Operation::update, Doc::plain, Doc::plain, "-----+"},
    {"orgs/o1/users/u-emp/notifications/n1", Operation::get, Doc::unread, Doc::none, "--+--+"},
    {"orgs/o1/users/u-emp/notifications", Operation::list, Doc::none, Doc::none, "--+--+"},
    {"orgs/o1/users/u-emp/notifications/n1", Operation::update, Doc::unread, Doc::read, "--+--+"},
    {"orgs/o1/users/u-emp/notifications/n1", Operation::update, Doc::unread, Doc::read_and_title, "-----+"},
    {"orgs/o1/users/u-emp/notifications/n1", Operation::update, Doc::read, Doc::back_to_unread, "-----+"},
    {"orgs/o1/users/u-emp/notifications/n1", Operation::create, Doc::none, Doc::unread, "-----+"},
    {"orgs/o1/users/u-emp/notifications/n1", Operation::remove, Doc::unread, Doc::none, "-----+"},
    {"orgs/o1/users/u-emp/ledger/l1", Operation::get, Doc::plain, Doc::none, "--+--+"},
    {"orgs/o1/users/u-emp/ledger", Operation::list, Doc::none, Doc::none, "--+--+"},
    {"orgs/o1/users/u-emp/ledger/l1", Operation::create, Doc::none, Doc::plain, "-----+"},
    {"orgs/o1/users/u-emp/engagement/current", Operation::get, Doc::plain, Doc::none, "--+--+"},
    {"orgs/o1/users/u-emp/engagement/current", Operation::update, Doc::plain, Doc::plain, "-----+"},
    {"orgs/o1/wallets/u-emp", Operation::get, Doc::plain, Doc::none, "--+--+"},
    {"orgs/o1/wallets/u-emp", Operation::update, Doc::plain, Doc::plain, "-----+"},
    {"orgs/o1/stats/weekly", Operation::get, Doc::plain, Doc::none, "-----+"},
    {"orgs/o1/stats/weekly", Operation::create, Doc::none, Doc::plain, "-----+"},
    {"orgs/o1/managerStats/weekly_global_2026-W50", Operation::get, Doc::plain, Doc::none, "-----+"},
    {"orgs/o1/coinEvents/e1", Operation::create, Doc::none, Doc::plain, "-----+"},
    {"sandbox/a/b/c", Operation::get, Doc::plain, Doc::none, "-----+"},  // test setting off
    {"elsewhere/x", Operation::get, Doc::plain, Doc::none, "-----+"},
};

std::vector<std::string> collection_of(const std::string& path) {
  auto segs = split_path(path);
  segs.emplace_back();  // list requests: collection path + "" (no id)
  return segs;
}

void run_cases(const RulesTable& table, const Case* cases, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const Case& c = cases[i];
    Map before = doc_of(c.before), after = doc_of(c.after);
    for (size_t r = 0; r < roles().size(); ++r) {
      AccessRequest req;
      req.who = roles()[r];
      req.op = c.op;
      req.path = c.op == Operation::list ? collection_of(c.path) : split_path(c.path);
      req.before = c.before == Doc::none ? nullptr : &before;
      req.after = c.after == Doc::none ? nullptr : &after;
      QueryGuarantees none;
      if (c.op == Operation::list) req.query = &none;
      Decision d = table.check(req);
      bool want = c.expect[r] == '+';
      EXPECT_EQ(d.allowed, want) << kRoleNames[r] << " " << operation_name(c.op) << " " << c.path << " (case " << i << ")";
      if (!d.allowed) EXPECT_NE(d.message.find("permission"), std::string::npos);
    }
  }
}

TEST(DocumentRules, RoleByPathByOperation) {
  RulesTable table = document_rules({});
  run_cases(table, kDocumentCases, std::size(kDocumentCases));
}

TEST(DocumentRules, SandboxOnlyUnderTheTestSetting) {
  const Case cases[] = {
      {"sandbox/a/b/c", Operation::get, Doc::plain, Doc::none, "-+++++"},
      {"sandbox/a", Operation::create, Doc::none, Doc::plain, "-+++++"},
      {"sandbox/a/items", Operation::list, Doc::none, Doc::none, "-+++++"},
      {"orgs/o1/stats/weekly", Operation::get, Doc::plain, Doc::none, "-----+"},
  };
  run_cases(document_rules({.test_sandbox = true}), cases, std::size(cases));
}

TEST(StorageRules, OwnFoldersOnly) {
  const Case cases[] = {
      {"orgs/o1/users/u-emp/avatar/avatar_1.png", Operation::create, Doc::none, Doc::none, "--+--+"},
      {"orgs/o1/users/u-emp/avatar/avatar_1.png", Operation::update, Doc::none, Doc::none, "--+--+"},
      {"orgs/o1/users/u-emp/avatar/avatar_1.png", Operation::remove, Doc::none, Doc::none, "--+--+"},
      {"orgs/o1/users/u-emp/avatar/avatar_1.png", Operation::get, Doc::none, Doc::none, "--++++"},
      {"orgs/o1/users/u-emp/avatar/nested/x.png", Operation::create, Doc::none, Doc::none, "-----+"},
      {"orgs/o1/teamGifts/g1/contributions/u-emp/contribution_1.gif", Operation::create, Doc::none, Doc::none, "--+--+"},
      {"orgs/o1/teamGifts/g1/contributions/u-emp/contribution_1.gif", Operation::get, Doc::none, Doc::none, "--++++"},
      {"orgs/o1/users/u-emp/other/x.png", Operation::create, Doc::none, Doc::none, "-----+"},
      {"public/x.png", Operation::create, Doc::none, Doc::none, "-----+"},
  };
  run_cases(storage_rules({}), cases, std::size(cases));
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
