/*
 * Runs structured queries and aggregations, written as JSON, against a real document store and
 * compares the returned ids and values with expected ones. Each test gets its own database in a
 * temporary directory, fills it through commits and removes it afterwards. Most tests go through
 * one helper that parses the query, executes it and returns document ids in result order. When a
 * query has no limit or offset, that helper also scans the scope and counts what matches()
 * accepts, which holds the executor and the single-document matcher to the same answer.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <limits>

#include "core/value_json.h"
#include "firestore/query/query.h"

namespace kelvari::fs {
namespace {

using nlohmann::json;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The reference values in the queries below spell out this project and database, because key
// operands must name documents of it.
const DatabaseId kDb{"p", "(default)"};

// GoogleTest builds a new fixture object for each test, so no documents carry over from one test
// to the next.
class QueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "kelvari-query-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place and creates the directory, which is why it needs a
    // mutable string. A null result means the directory could not be created.
    ASSERT_TRUE(mkdtemp(pattern.data()));
    dir_ = pattern;
    store_ = DocumentStore::open(dir_ / "db.sqlite").value();
  }
  void TearDown() override {
    // The store is released first, so the database is no longer in use when its directory is
    // deleted.
    store_.reset();
    std::filesystem::remove_all(dir_);
  }

  // Commits a single document per call. A failed assertion returns from this helper but not from
  // the calling test, which runs on and reports the failure.
  void put(const std::string& p, Map fields) {
    Write w;
    w.path = ResourcePath::parse(p).value();
    w.fields = std::move(fields);
    ASSERT_TRUE(store_->commit({w}).ok());
  }

  // Runs the StructuredQuery JSON under `parent` and returns the ids, in order; checks that
  // matches() agrees with the result set.
  std::vector<std::string> ids(const std::string& structured, const std::string& parent = "") {
    // The default parent "" parses to the empty path, the documents root.
    auto q = query_from_json(json::parse(structured), ResourcePath::parse(parent).value(), kDb);
    EXPECT_TRUE(q.ok()) << structured << ": " << (q.ok() ? "" : q.error().message());
    // No expected list contains this id, so a query that fails to parse also fails the caller's
    // comparison.
    if (!q) return {"<error>"};
    auto r = run_query(*store_, *q);
    EXPECT_TRUE(r.ok());
    std::vector<std::string> out;
    for (const auto& d : r->documents) out.push_back(d.path.last());
    // matches() judges one document and knows nothing of limit or offset, so the counts are
    // comparable only without them.
    if (!q->limit && q->offset == 0) {
      size_t matching = 0;
      // Scans the same scope without the query executor. The callback returns true to continue,
      // and adding the bool counts one per match.
      auto scanned = store_->scan(q->scope(), nullptr, {}, [&](Document&& d) {
        matching += matches(*q, d);
        return true;
      });
      EXPECT_TRUE(scanned.ok());
      // Compares counts, not ids; the caller's expected list checks which documents came back.
      EXPECT_EQ(matching, out.size()) << structured;
    }
    return out;
  }

  std::filesystem::path dir_;
  std::unique_ptr<DocumentStore> store_;
};

// Wraps a filter in a query on collection t, with no explicit order.
std::string where(const std::string& filter) { return R"({"from":[{"collectionId":"t"}],"where":)" + filter + "}"; }
// The value is pasted in as JSON text, so the caller supplies a complete typed value such as
// {"integerValue":"1"}.
std::string field_filter(const char* op, const std::string& value) {
  return where(R"({"fieldFilter":{"field":{"fieldPath":"v"},"op":")" + std::string(op) + R"(","value":)" + value + "}}");
}
std::string unary(const char* op) { return where(R"({"unaryFilter":{"field":{"fieldPath":"v"},"op":")" + std::string(op) + R"("}})"); }

// Stores one document per kind of value in v and runs every field and unary operator over them, so
// that missing, null and NaN values and type differences each show up in a result.
TEST_F(QueryTest, EveryOperatorAgainstMissingNullAndMixedTypes) {
  // Has no v at all, so it must appear in none of the expected lists.
  put("t/missing", {{"other", Value::integer(1)}});
  put("t/null", {{"v", Value::null()}});
  put("t/int1", {{"v", Value::integer(1)}});
  // Equal to int1 in value: both must match the same filters, and in results ordered by v the tie
  // is broken by name, dbl1 before int1.
  put("t/dbl1", {{"v", Value::number(1.0)}});
  put("t/int5", {{"v", Value::integer(5)}});
  put("t/nan", {{"v", Value::number(kNaN)}});
  // The text "5" next to the integer 5 shows that comparisons don't convert between strings and
  // numbers.
  put("t/str", {{"v", Value::string("5")}});
  put("t/bool", {{"v", Value::boolean(true)}});
  put("t/arr", {{"v", Value::array({Value::integer(1), Value::string("x")})}});
  // An array holding null isn't itself null, so this one passes IS_NOT_NULL while IS_NULL rejects
  // it.
  put("t/arrnull", {{"v", Value::array({Value::null()})}});
  put("t/map", {{"v", Value::map({{"k", Value::integer(1)}})}});
  using V = std::vector<std::string>;
  struct Case {
    std::string query;
    V expected;  // in name order
  };
  // NOT_EQUAL 1 shows how a list comes about: of eleven documents, missing and null are rejected
  // outright, int1 and dbl1 equal the operand, and seven remain. Because that is an inequality,
  // they are ordered by v: boolean, NaN, 5, string, arrays, map.
  const Case cases[] = {
      {field_filter("EQUAL", R"({"integerValue":"1"})"), {"dbl1", "int1"}},
      {field_filter("EQUAL", R"({"doubleValue":1})"), {"dbl1", "int1"}},
      {field_filter("EQUAL", R"({"stringValue":"5"})"), {"str"}},
      {field_filter("EQUAL", R"({"arrayValue":{"values":[{"integerValue":"1"},{"stringValue":"x"}]}})"), {"arr"}},
      {field_filter("EQUAL", R"({"mapValue":{"fields":{"k":{"doubleValue":1}}}})"), {"map"}},
      {field_filter("NOT_EQUAL", R"({"integerValue":"1"})"), {"bool", "nan", "int5", "str", "arrnull", "arr", "map"}},  // [null] < [1, "x"]
      {field_filter("LESS_THAN", R"({"integerValue":"5"})"), {"nan", "dbl1", "int1"}},  // NaN sorts first; ordered by v then name
      {field_filter("LESS_THAN_OR_EQUAL", R"({"integerValue":"5"})"), {"nan", "dbl1", "int1", "int5"}},
      {field_filter("GREATER_THAN", R"({"doubleValue":1})"), {"int5"}},
      {field_filter("GREATER_THAN_OR_EQUAL", R"({"integerValue":"1"})"), {"dbl1", "int1", "int5"}},
      {field_filter("GREATER_THAN", R"({"stringValue":""})"), {"str"}},
      {field_filter("ARRAY_CONTAINS", R"({"integerValue":"1"})"), {"arr"}},
      {field_filter("ARRAY_CONTAINS", R"({"nullValue":null})"), {"arrnull"}},
      {field_filter("ARRAY_CONTAINS_ANY", R"({"arrayValue":{"values":[{"stringValue":"x"},{"nullValue":null}]}})"), {"arr", "arrnull"}},
      {field_filter("IN", R"({"arrayValue":{"values":[{"integerValue":"5"},{"stringValue":"5"},{"booleanValue":true}]}})"), {"bool", "int5", "str"}},
      {field_filter("IN", R"({"arrayValue":{"values":[{"nullValue":null}]}})"), {"null"}},
      {field_filter("NOT_IN", R"({"arrayValue":{"values":[{"integerValue":"1"},{"stringValue":"5"}]}})"), {"bool", "nan", "int5", "arrnull", "arr", "map"}},
      {field_filter("NOT_IN", R"({"arrayValue":{"values":[{"integerValue":"1"},{"nullValue":null}]}})"), {}},
      {unary("IS_NULL"), {"null"}},
      {unary("IS_NAN"), {"nan"}},
      {unary("IS_NOT_NULL"), {"bool", "nan", "dbl1", "int1", "int5", "str", "arrnull", "arr", "map"}},  // ordered by v
      {unary("IS_NOT_NAN"), {"bool", "dbl1", "int1", "int5", "str", "arrnull", "arr", "map"}},
  };
  for (const auto& c : cases) {
    auto got = ids(c.query);
    // Recognises the inequality operators by their names in the query text; "THAN" covers the four
    // range operators. These queries have an implicit order on v, so their expected lists are
    // compared in sequence.
    const bool ordered_by_v = c.query.find("NOT_EQUAL") != std::string::npos || c.query.find("THAN") != std::string::npos ||
                              c.query.find("NOT_IN") != std::string::npos || c.query.find("IS_NOT") != std::string::npos;
    // Without an inequality, both sides are sorted and the comparison is about membership alone.
    if (!ordered_by_v) std::sort(got.begin(), got.end());
    V expected = c.expected;
    if (!ordered_by_v) std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected) << c.query;
  }
}

// Documents d0 to d5 have n = i and x = i % 3, so x runs 0, 1, 2, 0, 1, 2. An OR is nested in an
// AND and then the reverse, so each composite operator is evaluated as a child of the other.
TEST_F(QueryTest, NestedCompositeFilters) {
  for (int i = 0; i < 6; ++i)
    put("t/d" + std::to_string(i), {{"n", Value::integer(i)}, {"name", Value::string("Room " + std::to_string(i))}, {"x", Value::integer(i % 3)}});
  // AND(OR(n == 3, name == "Room 2"), x NOT_IN [1, 2]) → only d3 (x = 0); d2 has x = 2.
  const std::string q = where(R"({"compositeFilter":{"op":"AND","filters":[
      {"compositeFilter":{"op":"OR","filters":[
        {"fieldFilter":{"field":{"fieldPath":"n"},"op":"EQUAL","value":{"integerValue":"3"}}},
        {"fieldFilter":{"field":{"fieldPath":"name"},"op":"EQUAL","value":{"stringValue":"Room 2"}}}]}},
      {"fieldFilter":{"field":{"fieldPath":"x"},"op":"NOT_IN","value":{"arrayValue":{"values":[{"integerValue":"1"},{"integerValue":"2"}]}}}}]}})");
  EXPECT_EQ(ids(q), (std::vector<std::string>{"d3"}));
  const std::string or_query = where(R"({"compositeFilter":{"op":"OR","filters":[
      {"fieldFilter":{"field":{"fieldPath":"n"},"op":"LESS_THAN","value":{"integerValue":"1"}}},
      {"compositeFilter":{"op":"AND","filters":[
        {"fieldFilter":{"field":{"fieldPath":"x"},"op":"EQUAL","value":{"integerValue":"2"}}},
        {"fieldFilter":{"field":{"fieldPath":"n"},"op":"GREATER_THAN","value":{"integerValue":"2"}}}]}}]}})");
  // d0 enters through n < 1. d5 has x = 2 and n = 5, while d2 also has x = 2 but its n = 2 is not
  // above 2. The inequality inside the OR orders the result by n.
  EXPECT_EQ(ids(or_query), (std::vector<std::string>{"d0", "d5"}));
}

TEST_F(QueryTest, OrderCursorsAndLimitWindows) {
  // With n = i * 10 a cursor value names its document: 30 is d3 and 70 is d7.
  for (int i = 0; i < 10; ++i) put("t/d" + std::to_string(i), {{"n", Value::integer(i * 10)}});
  // Lacks the order field on purpose: it must vanish when ordering by n and come back when
  // ordering by name.
  put("t/nofield", {});
  put("t/null", {{"n", Value::null()}});
  using V = std::vector<std::string>;
  const std::string from = R"({"from":[{"collectionId":"t"}],)";
  struct Case {
    std::string query;
    V expected;
  };
  // In the descending case from 70 to 20 both bounds are exclusive, leaving d6, d5, d4, d3, which
  // the limit cuts to three. In the full descending range, null would follow d0, and the inclusive
  // end at 0 cuts it off. With offset 8 the ascending order is null, d0 to d9, so null and d0 to
  // d6 are skipped and d7 comes first.
  const Case cases[] = {
      // A document lacking the order field is excluded; null sorts first.
      {from + R"("orderBy":[{"field":{"fieldPath":"n"}}],"limit":3})", {"null", "d0", "d1"}},
      {from + R"("orderBy":[{"field":{"fieldPath":"n"},"direction":"DESCENDING"}],"startAt":{"values":[{"integerValue":"100"}],"before":false},"endAt":{"values":[{"integerValue":"0"}],"before":false}})",
       {"d9", "d8", "d7", "d6", "d5", "d4", "d3", "d2", "d1", "d0"}},
      {from + R"("orderBy":[{"field":{"fieldPath":"n"},"direction":"DESCENDING"}],"startAt":{"values":[{"integerValue":"70"}],"before":false},"endAt":{"values":[{"integerValue":"20"}],"before":true},"limit":3})",
       {"d6", "d5", "d4"}},
      {from + R"("orderBy":[{"field":{"fieldPath":"n"}}],"startAt":{"values":[{"integerValue":"30"}],"before":true},"endAt":{"values":[{"integerValue":"50"}],"before":false}})",
       {"d3", "d4", "d5"}},
      {from + R"("orderBy":[{"field":{"fieldPath":"n"}}],"startAt":{"values":[{"integerValue":"30"}]},"limit":2})", {"d4", "d5"}},
      // limitToLast(2) arrives reversed: the two largest, in descending order.
      {from + R"("orderBy":[{"field":{"fieldPath":"n"},"direction":"DESCENDING"},{"field":{"fieldPath":"__name__"},"direction":"DESCENDING"}],"limit":2})",
       {"d9", "d8"}},
      // Snapshot cursor: all order fields including the name.
      {from + R"("orderBy":[{"field":{"fieldPath":"n"}},{"field":{"fieldPath":"__name__"}}],"startAt":{"values":[{"integerValue":"20"},{"referenceValue":"projects/p/databases/(default)/documents/t/d2"}],"before":false},"limit":2})",
       {"d3", "d4"}},
      // Inequality filter without an explicit order: ordered by the field, then the name.
      {from + R"("where":{"fieldFilter":{"field":{"fieldPath":"n"},"op":"GREATER_THAN_OR_EQUAL","value":{"integerValue":"70"}}},"limit":2})", {"d7", "d8"}},
      {from + R"("orderBy":[{"field":{"fieldPath":"n"}}],"offset":8,"limit":2})", {"d7", "d8"}},
      {from + R"("limit":0})", {}},
      {from + R"("limit":3})", {"d0", "d1", "d2"}},
      {from + R"("orderBy":[{"field":{"fieldPath":"__name__"},"direction":"DESCENDING"}],"limit":2})", {"null", "nofield"}},
      {from + R"("where":{"fieldFilter":{"field":{"fieldPath":"__name__"},"op":"IN","value":{"arrayValue":{"values":[{"referenceValue":"projects/p/databases/(default)/documents/t/d3"},{"referenceValue":"projects/p/databases/(default)/documents/t/d1"},{"referenceValue":"projects/p/databases/(default)/documents/other/d2"}]}}}}})",
       {"d1", "d3"}},
      {from + R"("where":{"fieldFilter":{"field":{"fieldPath":"__name__"},"op":"GREATER_THAN","value":{"referenceValue":"projects/p/databases/(default)/documents/t/d8"}}}})",
       {"d9", "nofield", "null"}},
  };
  // Queries here without limit or offset also go through the matches() count inside ids.
  for (const auto& c : cases) EXPECT_EQ(ids(c.query), c.expected) << c.query;
}

// Takes the unlimited result as the reference and requires every limit and offset combination to
// return exactly the matching slice, so any shortcut for limited queries must keep the same order.
TEST_F(QueryTest, LimitedWindowsAreSlicesOfTheFullOrder) {
  std::vector<Write> writes;
  for (int i = 0; i < 120; ++i) {
    Write w;
    // 37 and 120 share no factor, so the ids are a permutation of d0 to d119 with no repeats.
    // Writing order differs from name order: i = 1, 2, 3, 4 gives d37, d74, d111, d28.
    w.path = ResourcePath({"t", "d" + std::to_string((i * 37) % 120)});
    // Mixes halves such as 3.5 with integers 0 to 8, and the many repeats force ties to be settled
    // by name. Multiples of 11 get no number.
    if (i % 11 != 0) w.fields["n"] = i % 3 == 0 ? Value::number(i % 7 + 0.5) : Value::integer(i % 9);
    // Runs after the line above and replaces any number, so multiples of 13 hold strings. i = 0 is
    // a multiple of both and ends up with "s0".
    if (i % 13 == 0) w.fields["n"] = Value::string("s" + std::to_string(i));
    w.fields["k"] = Value::integer(i % 2);
    writes.push_back(std::move(w));
  }
  ASSERT_TRUE(store_->commit(writes).ok());
  // The last entry is an empty orderBy, which leaves the plain name order.
  const std::string orders[] = {
      R"([{"field":{"fieldPath":"n"}}])",
      R"([{"field":{"fieldPath":"n"},"direction":"DESCENDING"}])",
      R"([{"field":{"fieldPath":"__name__"},"direction":"DESCENDING"}])",
      R"([])",
  };
  // The filter text carries its own trailing comma so that it can be spliced in front of orderBy,
  // and the empty string adds nothing.
  const std::string filters[] = {"", R"("where":{"fieldFilter":{"field":{"fieldPath":"k"},"op":"EQUAL","value":{"integerValue":"1"}}},)"};
  for (const auto& order : orders)
    for (const auto& filter : filters) {
      // The closing brace is left off so that limit and offset can be appended below.
      const std::string base = R"({"from":[{"collectionId":"t"}],)" + filter + R"("orderBy":)" + order;
      // Without a limit or offset, this reference result is itself checked against matches().
      const auto all = ids(base + "}");
      // A limit of 200 exceeds the 120 documents, which covers a window running past the end.
      for (int limit : {1, 7, 50, 200})
        for (int offset : {0, 3}) {
          const auto window = ids(base + R"(,"limit":)" + std::to_string(limit) + R"(,"offset":)" + std::to_string(offset) + "}");
          // Both ends are clamped to the result size. Offset 3 with limit 50 covers positions 3 up
          // to but not including 53.
          const size_t begin = std::min<size_t>(all.size(), offset);
          const size_t end = std::min<size_t>(all.size(), begin + limit);
          EXPECT_EQ(window, std::vector<std::string>(all.begin() + begin, all.begin() + end)) << base << " " << limit << "/" << offset;
        }
    }
}

// Places msgs collections at the root, under rooms and deeper down, to separate a direct
// collection from a collection group and to check how a parent narrows each.
TEST_F(QueryTest, CollectionGroupsAndScopes) {
  put("rooms/r1/msgs/m1", {{"k", Value::integer(1)}});
  put("rooms/r2/msgs/m2", {{"k", Value::integer(1)}});
  // Lies two levels below rooms/r2, so it is reached with allDescendants but not as a direct child
  // collection.
  put("rooms/r2/deep/x/msgs/m3", {{"k", Value::integer(2)}});
  put("msgs/m0", {{"k", Value::integer(1)}});
  // A different collection id under the same room, which no msgs query may return.
  put("rooms/r1/other/m9", {{"k", Value::integer(1)}});
  put("rooms/r10/msgs/m4", {{"k", Value::integer(1)}});  // "rooms/r10" must not fall under "rooms/r1"
  using V = std::vector<std::string>;
  const std::string group = R"({"from":[{"collectionId":"msgs","allDescendants":true}]})";
  // Name order compares segments: "rooms/r1/…" < "rooms/r10/…" < "rooms/r2/deep/…" < "rooms/r2/msgs/…".
  EXPECT_EQ(ids(group), (V{"m0", "m1", "m4", "m3", "m2"}));
  // A parent restricts the group to its own subtree but still reaches the deeper m3, which sorts
  // first because "deep" precedes "msgs".
  EXPECT_EQ(ids(group, "rooms/r2"), (V{"m3", "m2"}));
  EXPECT_EQ(ids(group, "rooms/r1"), (V{"m1"}));
  EXPECT_EQ(ids(R"({"from":[{"collectionId":"msgs"}]})", "rooms/r1"), (V{"m1"}));
  // Without allDescendants the root parent sees just the top-level msgs collection.
  EXPECT_EQ(ids(R"({"from":[{"collectionId":"msgs"}]})"), (V{"m0"}));
  const std::string group_eq = R"({"from":[{"collectionId":"msgs","allDescendants":true}],"where":{"fieldFilter":{"field":{"fieldPath":"k"},"op":"EQUAL","value":{"integerValue":"1"}}}})";
  // The equality on k removes m3, whose k is 2, and the rest keep their name order across parents.
  EXPECT_EQ(ids(group_eq), (V{"m0", "m1", "m4", "m2"}));
  EXPECT_EQ(ids(group_eq, "rooms/r2"), (V{"m2"}));
  // The name order read backwards starts with m2 and m3, the last two of the full group result.
  EXPECT_EQ(ids(R"({"from":[{"collectionId":"msgs","allDescendants":true}],"orderBy":[{"field":{"fieldPath":"__name__"},"direction":"DESCENDING"}],"limit":2})"),
            (V{"m2", "m3"}));
  // A collection is not a valid parent.
  EXPECT_FALSE(query_from_json(json::parse(group), ResourcePath::parse("rooms").value(), kDb).ok());
}

// Covers projection, the aggregation kinds and the effect of a query inside a transaction on its
// later commit, all on the same three documents.
TEST_F(QueryTest, ProjectionAggregationsAndTransactionReads) {
  put("t/a", {{"n", Value::integer(2)}, {"m", Value::map({{"x", Value::integer(1)}, {"y", Value::integer(2)}})}});
  put("t/b", {{"n", Value::number(2.5)}});
  put("t/c", {{"n", Value::string("x")}});
  // Selects one nested member, so the sibling m.y must be gone from the result.
  auto q = query_from_json(json::parse(R"({"from":[{"collectionId":"t"}],"select":{"fields":[{"fieldPath":"m.x"}]}})"), {}, kDb).value();
  auto r = run_query(*store_, q).value();
  ASSERT_EQ(r.documents.size(), 3u);
  EXPECT_TRUE(identical(r.documents[0].fields, Map{{"m", Value::map({{"x", Value::integer(1)}})}}));
  // t/b has no m.x. It stays in the result with no fields, because a projection never removes
  // documents.
  EXPECT_TRUE(r.documents[1].fields.empty());

  // Puts six aggregations in one request; the results are read by position below, so they must
  // come back in request order.
  auto agg = aggregation_query_from_json(json::parse(R"({"structuredQuery":{"from":[{"collectionId":"t"}]},"aggregations":[
      {"alias":"aggregate_0","count":{}},{"alias":"aggregate_1","sum":{"field":{"fieldPath":"n"}}},
      {"alias":"aggregate_2","avg":{"field":{"fieldPath":"n"}}},{"alias":"aggregate_3","sum":{"field":{"fieldPath":"none"}}},
      {"alias":"aggregate_4","avg":{"field":{"fieldPath":"none"}}},{"alias":"aggregate_5","count":{"upTo":"2"}}]})"), {}, kDb);
  ASSERT_TRUE(agg.ok()) << agg.error().message();
  auto values = run_aggregation(*store_, agg->first, agg->second).value().values;
  ASSERT_EQ(values.size(), 6u);
  EXPECT_TRUE(identical(values[0].second, Value::integer(3)));
  // 2 + 2.5 = 4.5. The string in t/c is skipped, and the one double makes the sum a double.
  EXPECT_TRUE(identical(values[1].second, Value::number(4.5)));
  // 4.5 divided by the two numbers gives 2.25; the document with a string doesn't count towards
  // the divisor.
  EXPECT_TRUE(identical(values[2].second, Value::number(2.25)));
  // Summing a field no document has gives integer 0, while the average next to it is null.
  EXPECT_TRUE(identical(values[3].second, Value::integer(0)));
  EXPECT_TRUE(values[4].second.is_null());
  // Three documents match, but upTo stops the count at 2.
  EXPECT_TRUE(identical(values[5].second, Value::integer(2)));

  // Documents a transaction's query returned are protected like gets.
  auto txn = store_->begin_transaction().value();
  // Running the query with the transaction is what records its documents as read.
  ASSERT_TRUE(run_query(*store_, q, {txn}).ok());
  // Changes a document that query returned, from outside the transaction and before it commits.
  put("t/b", {{"n", Value::integer(0)}});
  // The commit carries no writes, so the changed read is its sole reason to fail.
  auto commit = store_->commit({}, txn);
  ASSERT_FALSE(commit.ok());
  EXPECT_EQ(commit.error().code(), StatusCode::aborted);
}

// Repeats an equality query after an update, a deletion and an insertion, so results served from a
// field index must follow each kind of change.
TEST_F(QueryTest, IndexedQueriesStayCorrectAsDocumentsChange) {
  // Starting at 1000 gives every id four digits, so name order equals numeric order. Multiples of
  // 30 are "rare": 0, 30 and so on to 270, ten in all.
  for (int i = 0; i < 300; ++i)
    put("big/d" + std::to_string(1000 + i), {{"team", Value::string(i % 30 == 0 ? "rare" : "common")}, {"i", Value::integer(i)}});
  const std::string rare = R"({"from":[{"collectionId":"big"}],"where":{"fieldFilter":{"field":{"fieldPath":"team"},"op":"EQUAL","value":{"stringValue":"rare"}}}})";
  EXPECT_EQ(ids(rare).size(), 10u);
  // Rewrites the first match so that its old value must stop being found.
  put("big/d1000", {{"team", Value::string("common")}});
  Write del;
  del.kind = Write::Kind::remove;
  // Deletes the second match, the document with i = 30.
  del.path = ResourcePath::parse("big/d1030").value();
  ASSERT_TRUE(store_->commit({del}).ok());
  put("big/new", {{"team", Value::string("rare")}});
  auto got = ids(rare);
  // Ten matches, less the rewritten and the deleted one, plus the new one, make nine.
  EXPECT_EQ(got.size(), 9u);
  // "new" sorts after the ids starting with "d", so a newly written document still takes its place
  // by name.
  EXPECT_EQ(got.back(), "new");
  const std::string limited = R"({"from":[{"collectionId":"big"}],"where":{"fieldFilter":{"field":{"fieldPath":"team"},"op":"EQUAL","value":{"stringValue":"rare"}}},"limit":2})";
  // With d1000 and d1030 gone, the first two matches are d1060 and d1090. A stale entry would take
  // up one of the two places.
  EXPECT_EQ(ids(limited), (std::vector<std::string>{"d1060", "d1090"}));
}

}  // namespace
}  // namespace kelvari::fs
