/*
 * Exercises the JSON query parser with query_from_json, query_parent_from_name and
 * aggregation_query_from_json. The first test reads a full query and checks the sort order that
 * normalized_order derives from it, along with parent names. The other two feed in queries that
 * must come back as error results rather than exceptions. Nothing is stored or executed, and the
 * tests share only the database id.
 */
#include <gtest/gtest.h>

#include "firestore/query/query.h"

namespace kelvari::fs {
namespace {

using nlohmann::json;
// Names inside queries must agree with this id: a referenceValue under projects/other is among the
// refused cases below.
const DatabaseId kDb{"demo-kv", "(default)"};

TEST(QueryJson, ParsesTheSdkShapeAndNormalisesOrder) {
  auto q = query_from_json(json::parse(R"({"from":[{"collectionId":"rooms"}],
      "where":{"compositeFilter":{"op":"AND","filters":[
        {"fieldFilter":{"field":{"fieldPath":"n"},"op":"GREATER_THAN_OR_EQUAL","value":{"integerValue":"1"}}},
        {"fieldFilter":{"field":{"fieldPath":"b"},"op":"NOT_IN","value":{"arrayValue":{"values":[{"integerValue":"1"}]}}}},
        {"fieldFilter":{"field":{"fieldPath":"eq"},"op":"EQUAL","value":{"integerValue":"1"}}}]}},
      "orderBy":[{"field":{"fieldPath":"z"},"direction":"DESCENDING"}],"limit":10,
      "startAt":{"values":[{"integerValue":"1"}],"before":true}})"), ResourcePath(), kDb);
  ASSERT_TRUE(q.ok()) << q.error().message();
  EXPECT_EQ(q->collection_id, "rooms");
  EXPECT_EQ(q->limit, 10);
  // The filters list n before b, so getting b before n shows that the inequality fields are sorted
  // and not kept in filter order. NOT_IN counts as an inequality here, while the EQUAL filter on
  // eq adds no sort field. The added fields take the descending direction of z.
  const auto order = normalized_order(*q);
  std::vector<std::pair<std::string, bool>> got;
  for (const auto& o : order) got.emplace_back(o.field.canonical(), o.descending);
  // Explicit order, then inequality fields in field-path order, then the name, all descending.
  EXPECT_EQ(got, (std::vector<std::pair<std::string, bool>>{{"z", true}, {"b", true}, {"n", true}, {"__name__", true}}));

  // With no filter and no orderBy, the order is the document key alone, ascending.
  auto plain = query_from_json(json::parse(R"({"from":[{"collectionId":"c"}]})"), ResourcePath(), kDb).value();
  ASSERT_EQ(normalized_order(plain).size(), 1u);
  EXPECT_TRUE(normalized_order(plain)[0].field.is_key());
  EXPECT_FALSE(normalized_order(plain)[0].descending);

  // A parent must be a document path: rooms/r1 has two segments and passes, while rooms alone
  // names a collection and is refused.
  auto parent = query_parent_from_name("projects/demo-kv/databases/(default)/documents/rooms/r1", kDb);
  ASSERT_TRUE(parent.ok());
  EXPECT_EQ(parent->str(), "rooms/r1");
  EXPECT_FALSE(query_parent_from_name("projects/demo-kv/databases/(default)/documents/rooms", kDb).ok());
}

TEST(QueryJson, RejectsMalformedQueries) {
  // Each entry is valid JSON, so json::parse succeeds and the refusal has to come from the query
  // parser. The startAt cases have no orderBy, which leaves only the key to compare with: two
  // values are one too many, and a single value must be a reference.
  const char* cases[] = {
      R"([])",
      R"({})",
      R"({"from":[]})",
      R"({"from":[{"collectionId":"a"},{"collectionId":"b"}]})",
      R"({"from":[{"collectionId":""}]})",
      R"({"from":[{"collectionId":"a/b"}]})",
      R"({"from":[{"collectionId":"a","allDescendants":"yes"}]})",
      R"({"from":[{"collectionId":"a"}],"where":{"fieldFilter":{"field":{"fieldPath":"n"},"op":"ALMOST","value":{"integerValue":"1"}}}})",
      R"({"from":[{"collectionId":"a"}],"where":{"fieldFilter":{"field":{"fieldPath":"n"},"op":"IN","value":{"integerValue":"1"}}}})",
      R"({"from":[{"collectionId":"a"}],"where":{"fieldFilter":{"field":{"fieldPath":"n"},"op":"EQUAL"}}})",
      R"({"from":[{"collectionId":"a"}],"where":{"fieldFilter":{"field":{"fieldPath":"a..b"},"op":"EQUAL","value":{"integerValue":"1"}}}})",
      R"({"from":[{"collectionId":"a"}],"where":{"fieldFilter":{"field":{"fieldPath":"__name__"},"op":"EQUAL","value":{"stringValue":"x"}}}})",
      R"({"from":[{"collectionId":"a"}],"where":{"fieldFilter":{"field":{"fieldPath":"__name__"},"op":"EQUAL","value":{"referenceValue":"projects/other/databases/(default)/documents/a/b"}}}})",
      R"({"from":[{"collectionId":"a"}],"where":{"unaryFilter":{"field":{"fieldPath":"n"},"op":"IS_EMPTY"}}})",
      R"({"from":[{"collectionId":"a"}],"where":{"compositeFilter":{"op":"XOR","filters":[]}}})",
      R"({"from":[{"collectionId":"a"}],"where":{"compositeFilter":{"op":"AND","filters":{}}}})",
      R"({"from":[{"collectionId":"a"}],"where":7})",
      R"({"from":[{"collectionId":"a"}],"orderBy":[{"field":{"fieldPath":"n"},"direction":"SIDEWAYS"}]})",
      R"({"from":[{"collectionId":"a"}],"limit":-1})",
      R"({"from":[{"collectionId":"a"}],"limit":"ten"})",
      R"({"from":[{"collectionId":"a"}],"startAt":{"values":[{"integerValue":"1"},{"integerValue":"2"}]}})",
      R"({"from":[{"collectionId":"a"}],"startAt":{"values":[{"stringValue":"not a reference"}]}})",
      R"({"from":[{"collectionId":"a"}],"endAt":{"values":{}}})",
  };
  for (const char* c : cases) {
    auto q = query_from_json(json::parse(c), ResourcePath(), kDb);
    EXPECT_FALSE(q.ok()) << c;
    // The guard keeps error() from being called on a result that unexpectedly succeeded; the loop
    // then goes on to the remaining cases.
    if (!q) EXPECT_EQ(q.error().code(), StatusCode::invalid_argument) << c;
  }
  // The inner query is well formed, so the unknown median operator is what gets refused.
  EXPECT_FALSE(aggregation_query_from_json(json::parse(R"({"structuredQuery":{"from":[{"collectionId":"a"}]},"aggregations":[{"median":{}}]})"),
                                           ResourcePath(), kDb).ok());
}

TEST(QueryJson, DeeplyNestedFiltersAreRefused) {
  std::string deep;
  // Each round opens two objects and one array, which the matching "]}}" closes again. The text
  // stays valid JSON around an ordinary IS_NULL leaf, so the 200 filter levels are the reason for
  // refusal.
  for (int i = 0; i < 200; ++i) deep += R"({"compositeFilter":{"op":"AND","filters":[)";
  deep += R"({"unaryFilter":{"field":{"fieldPath":"n"},"op":"IS_NULL"}})";
  for (int i = 0; i < 200; ++i) deep += "]}}";
  auto q = query_from_json(json::parse(R"({"from":[{"collectionId":"a"}],"where":)" + deep + "}"), ResourcePath(), kDb);
  EXPECT_FALSE(q.ok());
}

}  // namespace
}  // namespace kelvari::fs
