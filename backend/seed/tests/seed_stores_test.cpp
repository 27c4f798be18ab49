// Seeding a real data folder: twice (and again after reopening the stores) gives the same
// content, accounts sign in with the configured password, and the stored documents are the
// ones the pages read.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

#include "core/value_json.h"
#include "seed/demo_seed.h"
#include "store_fixture.h"

namespace kelvari::seed {
namespace {

using namespace std::chrono;

using testing::Stores;
using testing::TempFolder;

SeedOptions fixed_options() {
  SeedOptions o;
  o.today = sys_days{2026y / December / 16};
  o.password = "seed-test-pw";
  return o;
}

std::vector<fs::Document> collection(fs::DocumentStore& store, const std::string& parent, const std::string& id,
                                     const fs::IndexLookup* lookup = nullptr) {
  fs::CollectionScope scope;
  scope.parent = fs::ResourcePath::parse(parent).value();
  scope.collection_id = id;
  std::vector<fs::Document> out;
  auto r = store.scan(scope, lookup, {}, [&](fs::Document&& d) {
    out.push_back(std::move(d));
    return true;
  });
  EXPECT_TRUE(r.ok());
  return out;
}

TEST(SeedStores, TwiceAndAfterReopenNothingDuplicates) {
  TempFolder dir;
  const SeedOptions options = fixed_options();
  const DemoOrg expected = build_demo_org(options);
  std::map<std::string, size_t> per_collection;  // parent path → documents
  for (const auto& d : expected.documents) per_collection[d.path.substr(0, d.path.rfind('/'))]++;

  struct Run { bool reopen; size_t created; bool existed; size_t written; };
  const Run runs[] = {
      {false, expected.accounts.size(), false, expected.documents.size()},
      {false, 0, true, 0},
      {true, 0, true, 0},
  };
  auto stores = std::make_unique<Stores>(dir.path);
  for (const auto& run : runs) {
    if (run.reopen) {
      stores.reset();
      stores = std::make_unique<Stores>(dir.path);
    }
    auto report = seed_demo_org(*stores->docs, *stores->accounts, options);
    ASSERT_TRUE(report.ok()) << report.error().message();
    EXPECT_EQ(report->accounts_created, run.created);
    EXPECT_EQ(report->accounts_created + report->accounts_kept, expected.accounts.size());
    EXPECT_EQ(report->organisation_existed, run.existed);
    EXPECT_EQ(report->documents_written, run.written);
    EXPECT_EQ(stores->accounts->list().size(), expected.accounts.size());
    for (const auto& [parent, count] : per_collection) {
      if (parent.find('/') == std::string::npos) continue;  // the organisation itself
      const auto cut = parent.rfind('/');
      EXPECT_EQ(collection(*stores->docs, parent.substr(0, cut), parent.substr(cut + 1)).size(), count) << parent;
    }
  }
}

TEST(SeedStores, StoredContentIsWhatThePagesRead) {
  TempFolder dir;
  Stores stores(dir.path);
  const SeedOptions options = fixed_options();
  ASSERT_TRUE(seed_demo_org(*stores.docs, *stores.accounts, options).ok());

  // Every stored profile has every field the session and directories read.
  for (const auto& p : collection(*stores.docs, "orgs/demo", "users")) {
    const auto fields = fs::fields_to_json(p.fields);
    for (const char* f : {"id", "orgId", "displayName", "pseudo", "firstName", "lastName", "email", "photoURL",
                          "photoPath", "role", "isManager", "primaryServiceId", "serviceIds", "teamId",
                          "isActive", "featuresSeen", "ruviRodos", "updatedAt"})
      EXPECT_TRUE(fields.contains(f)) << p.name() << " lacks " << f;
  }

  // Accounts: claims and password as configured; noorg@ has no organisation claim.
  struct AccountCase { const char* email; const char* org; };
  for (const auto& c : {AccountCase{"admin@demo.kelvari.test", "demo"}, AccountCase{"manager@demo.kelvari.test", "demo"},
                        AccountCase{"employee@demo.kelvari.test", "demo"}, AccountCase{"noorg@demo.kelvari.test", nullptr}}) {
    auto a = stores.accounts->find_by_email(c.email);
    ASSERT_TRUE(a) << c.email;
    EXPECT_TRUE(stores.accounts->check_password(a->uid, options.password)) << c.email;
    EXPECT_FALSE(stores.accounts->check_password(a->uid, kDefaultDemoPassword)) << c.email;
    if (c.org) EXPECT_EQ(a->claims.value("orgId", ""), c.org) << c.email;
    else EXPECT_FALSE(a->claims.contains("orgId")) << c.email;
  }

  // The check-in history query of the pages (userId ==) finds nothing for employee@ and a
  // history for the others.
  auto checkins_of = [&](const std::string& uid) {
    fs::IndexLookup lookup;
    lookup.field = fs::FieldPath::parse("userId").value();
    lookup.values = {fs::Value::string(uid)};
    return collection(*stores.docs, "orgs/demo", "checkins", &lookup).size();
  };
  EXPECT_EQ(checkins_of(stores.accounts->find_by_email("employee@demo.kelvari.test")->uid), 0u);
  EXPECT_GE(checkins_of(stores.accounts->find_by_email("manager@demo.kelvari.test")->uid), 8u);
}

TEST(SeedStores, PasswordComesFromTheSetting) {
  struct Case { const char* value; const char* expected; };
  for (const auto& c : {Case{"from-env-pw", "from-env-pw"}, Case{"", kDefaultDemoPassword}, Case{nullptr, kDefaultDemoPassword}}) {
    if (c.value) setenv(kDemoPasswordSetting, c.value, 1);
    else unsetenv(kDemoPasswordSetting);
    EXPECT_EQ(seed_options_from_environment().password, c.expected);
  }
  unsetenv(kDemoPasswordSetting);
}

}  // namespace
}  // namespace kelvari::seed
