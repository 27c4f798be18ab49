#include <gtest/gtest.h>

#include "core/resource_name.h"

namespace kelvari::fs {
namespace {

TEST(ResourceName, ParsesFullNames) {
  struct Case {
    const char* name;
    bool ok;
    const char* path;
    bool is_document;
  };
  const Case cases[] = {
      {"projects/p/databases/(default)/documents", true, "", false},
      {"projects/p/databases/(default)/documents/orgs", true, "orgs", false},
      {"projects/p/databases/(default)/documents/orgs/o1", true, "orgs/o1", true},
      {"projects/p/databases/(default)/documents/orgs/o1/users", true, "orgs/o1/users", false},
      {"projects/p/databases/(default)/documents/orgs//o1", false, "", false},
      {"projects/p/databases/(default)/documents/", false, "", false},
      {"projects/p/databases/(default)", false, "", false},
      {"projects//databases/(default)/documents", false, "", false},
      {"nope/p/databases/(default)/documents/a/b", false, "", false},
  };
  for (const auto& c : cases) {
    auto r = parse_resource_name(c.name);
    EXPECT_EQ(r.ok(), c.ok) << c.name;
    if (!r) continue;
    EXPECT_EQ(r->path.str(), c.path);
    EXPECT_EQ(r->path.is_document(), c.is_document);
    EXPECT_EQ(full_name(r->database, r->path), c.name);
  }
}

TEST(ResourceName, PathNavigationAndDatabaseCheck) {
  const auto doc = ResourcePath::parse("orgs/o1/users/u1").value();
  EXPECT_EQ(doc.parent().str(), "orgs/o1/users");
  EXPECT_EQ(doc.parent().parent().str(), "orgs/o1");
  EXPECT_EQ(doc.collection_id(), "users");
  EXPECT_EQ(doc.parent().collection_id(), "users");
  EXPECT_EQ(doc.last(), "u1");
  EXPECT_TRUE(ResourcePath::parse("orgs/o1").value().is_prefix_of(doc));
  EXPECT_FALSE(ResourcePath::parse("orgs/o").value().is_prefix_of(doc));
  const DatabaseId db{"demo", "(default)"};
  EXPECT_TRUE(parse_name_in("projects/demo/databases/(default)/documents/a/b", db).ok());
  auto other = parse_name_in("projects/other/databases/(default)/documents/a/b", db);
  ASSERT_FALSE(other.ok());
  EXPECT_EQ(other.error().code(), StatusCode::invalid_argument);
}

}  // namespace
}  // namespace kelvari::fs
