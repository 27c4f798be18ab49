// The rules as the Firestore policy, with the test setting's root collection groups decided on
// the stored documents.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "rules/rules_policy.h"

namespace kelvari::rules {
namespace {

namespace stdfs = std::filesystem;

TEST(RulesPolicy, RootCollectionGroupOnlyWhileAllItsDocumentsAreInTheSandbox) {
  std::random_device rd;
  stdfs::path dir = stdfs::temp_directory_path() / ("kelvari-rules-" + std::to_string(rd()) + std::to_string(rd()));
  stdfs::create_directories(dir);
  {
    std::shared_ptr<fs::DocumentStore> store(fs::DocumentStore::open(dir / "firestore.sqlite").value());
    auto put = [&](const char* path) {
      fs::Write w;
      w.path = fs::ResourcePath::parse(path).value();
      w.fields = {{"n", fs::Value::integer(1)}};
      ASSERT_TRUE(store->commit({w}).ok());
    };
    put("sandbox/run1/items/a");
    put("sandbox/run2/deep/x/items/b");
    fs::Query group;
    group.collection_id = "items";
    group.all_descendants = true;
    auth::Caller lea{"u1", "", nlohmann::json::object(), std::string("o1")};

    RulesAccessPolicy testing({.test_sandbox = true}, store), normal({}, store);
    EXPECT_TRUE(testing.may_query(lea, group).allowed);
    EXPECT_FALSE(testing.may_query(std::nullopt, group).allowed);
    EXPECT_FALSE(normal.may_query(lea, group).allowed);
    put("orgs/o2/items/c");
    auto refused = testing.may_query(lea, group);
    EXPECT_FALSE(refused.allowed);
    EXPECT_NE(refused.message.find("permission"), std::string::npos);

    // Ordinary decisions go through the table.
    fs::Document profile;
    profile.path = fs::ResourcePath::parse("orgs/o1/users/u1").value();
    EXPECT_TRUE(normal.may_read(lea, profile.path, &profile).allowed);
    EXPECT_FALSE(normal.may_read(std::nullopt, profile.path, &profile).allowed);
  }
  std::error_code ec;
  stdfs::remove_all(dir, ec);
}

}  // namespace
}  // namespace kelvari::rules
