/*
 * Checks the conversion between JSON and the C++ write, document, commit result and error types.
 * Accepted writes are parsed, inspected and sent through the serializer and parser again;
 * malformed ones must come back as invalid_argument results. The expected strings also fix the
 * output shapes, including when a timestamp gets six or nine fraction digits. Resource names are
 * read and written against one database id, kDb.
 */
#include <gtest/gtest.h>

#include "core/document_json.h"

namespace kelvari::fs {
namespace {

using nlohmann::json;
const DatabaseId kDb{"demo-kv", "(default)"};

TEST(WriteJson, ParsesTheWritesTheSdkSends) {
  auto w = write_from_json(json::parse(R"({
    "update":{"name":"projects/demo-kv/databases/(default)/documents/rooms/r2","fields":{"n":{"integerValue":"6"}}},
    "updateMask":{"fieldPaths":["n","m.`a.b`"]},
    "updateTransforms":[{"fieldPath":"at","setToServerValue":"REQUEST_TIME"},
                        {"fieldPath":"c","increment":{"integerValue":"2"}},
                        {"fieldPath":"tags","appendMissingElements":{"values":[{"stringValue":"x"}]}},
                        {"fieldPath":"old","removeAllFromArray":{}}],
    "currentDocument":{"updateTime":"2026-12-20T21:32:29.760000000Z"}})"), kDb);
  ASSERT_TRUE(w.ok()) << w.error().message();
  EXPECT_EQ(w->kind, Write::Kind::set);
  EXPECT_EQ(w->path.str(), "rooms/r2");
  ASSERT_TRUE(w->update_mask);
  ASSERT_EQ(w->update_mask->size(), 2u);
  // The backquotes keep the dot inside one segment, so m.`a.b` gives two segments, not three.
  EXPECT_EQ((*w->update_mask)[1].segments(), (std::vector<std::string>{"m", "a.b"}));
  ASSERT_EQ(w->transforms.size(), 4u);
  EXPECT_EQ(w->transforms[1].kind, FieldTransform::Kind::increment);
  EXPECT_EQ(w->transforms[2].elements.size(), 1u);
  EXPECT_EQ(w->precondition.kind, Precondition::Kind::update_time);
  // 2026-12-20 is day 20807 after the epoch: 20807 * 86400 + 77549 seconds for 21:32:29 =
  // 1797802349, and .760000000 becomes the nanos.
  EXPECT_EQ(w->precondition.update_time, (Timestamp{1797802349, 760000000}));
  // And back: the same JSON semantics.
  auto again = write_from_json(write_to_json(*w, kDb), kDb);
  ASSERT_TRUE(again.ok());
  // Both sides are serializer output, so this shows that a second round trip changes nothing; it
  // doesn't compare with the input text.
  EXPECT_EQ(write_to_json(*again, kDb), write_to_json(*w, kDb));

  auto del = write_from_json(json::parse(R"({"delete":"projects/demo-kv/databases/(default)/documents/a/b","currentDocument":{"exists":true}})"), kDb);
  ASSERT_TRUE(del.ok());
  EXPECT_EQ(del->kind, Write::Kind::remove);
  EXPECT_EQ(del->precondition.kind, Precondition::Kind::exists);
  auto legacy = write_from_json(json::parse(R"({"transform":{"document":"projects/demo-kv/databases/(default)/documents/a/b","fieldTransforms":[{"fieldPath":"n","increment":{"doubleValue":0.5}}]}})"), kDb);
  ASSERT_TRUE(legacy.ok());
  // The mask must be present and empty, which differs from no mask at all: the transform form
  // names no plain fields to write.
  EXPECT_TRUE(legacy->update_mask && legacy->update_mask->empty());
  EXPECT_EQ(legacy->transforms.size(), 1u);
}

TEST(WriteJson, RejectsMalformedWrites) {
  // Each entry is well-formed JSON, since json::parse throws on bad syntax before write_from_json
  // runs. What is broken is a rule of the write format, for example no operation at all, two
  // operations at once, a mask on a delete even when empty, or two preconditions together.
  const char* cases[] = {
      R"({})",
      R"({"update":{"name":"projects/demo-kv/databases/(default)/documents/a"}})",             // a collection
      R"({"update":{"name":"projects/other/databases/(default)/documents/a/b"}})",             // another project
      R"({"update":{"name":"projects/demo-kv/databases/(default)/documents/a/b"},"delete":"projects/demo-kv/databases/(default)/documents/a/b"})",
      R"({"delete":"projects/demo-kv/databases/(default)/documents/a/b","updateMask":{"fieldPaths":[]}})",
      R"({"update":{"name":"projects/demo-kv/databases/(default)/documents/a/b"},"updateMask":{"fieldPaths":["a..b"]}})",
      R"({"update":{"name":"projects/demo-kv/databases/(default)/documents/a/b"},"updateTransforms":[{"fieldPath":"n","increment":{"stringValue":"1"}}]})",
      R"({"update":{"name":"projects/demo-kv/databases/(default)/documents/a/b"},"updateTransforms":[{"fieldPath":"n","setToServerValue":"LATER"}]})",
      R"({"update":{"name":"projects/demo-kv/databases/(default)/documents/a/b"},"updateTransforms":[{"fieldPath":"n"}]})",
      R"({"update":{"name":"projects/demo-kv/databases/(default)/documents/a/b"},"currentDocument":{"updateTime":"soon"}})",
      R"({"update":{"name":"projects/demo-kv/databases/(default)/documents/a/b"},"currentDocument":{"exists":true,"updateTime":"2026-12-20T21:32:29Z"}})",
      R"({"update":{"name":"projects/demo-kv/databases/(default)/documents/a/b","fields":{"x":{"bogus":1}}}})",
      R"("text")",
  };
  for (const char* c : cases) {
    auto w = write_from_json(json::parse(c), kDb);
    EXPECT_FALSE(w.ok()) << c;
    if (!w) EXPECT_EQ(w.error().code(), StatusCode::invalid_argument) << c;
  }
}

TEST(DocumentJson, RoundTripAndResultShapes) {
  Document d{ResourcePath::parse("rooms/r1").value(), {{"n", Value::integer(1)}}, Timestamp{10, 0}, Timestamp{11, 500}};
  const json j = document_to_json(d, kDb);
  EXPECT_EQ(j["name"], "projects/demo-kv/databases/(default)/documents/rooms/r1");
  // 500 ns isn't a whole microsecond, so nine digits are written; the commit times below are whole
  // and get six.
  EXPECT_EQ(j["updateTime"], "1970-01-01T00:00:11.000000500Z");
  auto back = document_from_json(j, kDb);
  ASSERT_TRUE(back.ok());
  // identical is stricter than ==, so an integer 1 that came back as 1.0 would fail here.
  EXPECT_TRUE(identical(back->fields, d.fields));
  EXPECT_EQ(back->update_time, d.update_time);

  // The default WriteResult shows the empty case: no updateTime key, but transformResults still
  // present as an empty array.
  CommitResult r{Timestamp{5, 0}, 1, {WriteResult{Timestamp{5, 0}, {Value::null()}}, WriteResult{}}};
  EXPECT_EQ(commit_result_to_json(r), json::parse(R"({"commitTime":"1970-01-01T00:00:05.000000Z","writeResults":[
      {"updateTime":"1970-01-01T00:00:05.000000Z","transformResults":[{"nullValue":"NULL_VALUE"}]},{"transformResults":[]}]})"));
  EXPECT_EQ(error_to_json({StatusCode::not_found, "No document to update: x"}),
            json::parse(R"({"error":{"code":5,"message":"No document to update: x","status":"NOT_FOUND"}})"));
}

}  // namespace
}  // namespace kelvari::fs
