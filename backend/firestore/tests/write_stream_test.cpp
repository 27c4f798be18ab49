// Write streams and the RPCs against a real store.
#include "firestore/write_stream.h"

#include "firestore_fixture.h"

namespace kelvari::firestore::testing {
namespace {

// Drives a WriteStream directly over the fixture's service, with no channel between them; what the
// stream answers is collected by the sender.
class WriteTest : public StoreFixture {
 protected:
  void open(OptionalCaller caller = member_of("o1")) {
    // A new sender for each open, so a looped test sees only the answers of its own stream.
    sender = std::make_shared<RecordingSender>();
    stream = std::make_shared<WriteStream>(*service_, std::move(caller), kDb, sender);
  }
  std::shared_ptr<RecordingSender> sender;
  std::shared_ptr<WriteStream> stream;
};

TEST_F(WriteTest, HandshakeThenOneAnswerPerBatch) {
  open();
  // The first message names the database and carries no writes; it is answered with a token alone.
  stream->on_message({{"database", kDb.root()}});
  auto handshake = sender->take();
  ASSERT_EQ(handshake.size(), 1u);
  EXPECT_FALSE(handshake[0]["streamToken"].get<std::string>().empty());
  EXPECT_FALSE(handshake[0].contains("writeResults"));

  json transform = set("rooms/a", n(1));
  // Transforms apply after the update of the same write: n is set to 1, then incremented by 2,
  // hence the "3" below. Their results come back in the order listed here.
  transform["updateTransforms"] = {{{"fieldPath", "at"}, {"setToServerValue", "REQUEST_TIME"}},
                                   {{"fieldPath", "n"}, {"increment", {{"integerValue", "2"}}}}};
  stream->on_message({{"streamToken", handshake[0]["streamToken"]}, {"writes", json::array({transform, remove("rooms/b")})}});
  // take hands over what came since the previous take, so the size of 1 means one answer for the
  // whole batch of two writes.
  auto replies = sender->take();
  ASSERT_EQ(replies.size(), 1u);
  const auto& r = replies[0];
  EXPECT_NE(r["streamToken"], handshake[0]["streamToken"]);
  ASSERT_EQ(r["writeResults"].size(), 2u);
  ASSERT_EQ(r["writeResults"][0]["transformResults"].size(), 2u);
  // REQUEST_TIME resolves to the batch's commit time, not to a clock read of its own.
  EXPECT_EQ(r["writeResults"][0]["transformResults"][0]["timestampValue"], r["commitTime"]);
  EXPECT_EQ(r["writeResults"][0]["transformResults"][1]["integerValue"], "3");

  // The closing request without writes is not answered.
  stream->on_message({{"streamToken", r["streamToken"]}, {"writes", json::array()}});
  EXPECT_TRUE(sender->take().empty());
}

TEST_F(WriteTest, AFailedBatchEndsTheStream) {
  struct Case {
    OptionalCaller caller;
    json write;
    std::vector<std::string> expected;
  };
  // The precondition demands an existing document and this one was never created, which gives
  // NOT_FOUND.
  json missing = set("rooms/nope", n(1));
  missing["currentDocument"] = {{"exists", true}};
  const Case cases[] = {
      {member_of("o1"), missing, {"handshake", "error NOT_FOUND"}},
      {member_of("o2"), set("rooms/a", n(1)), {"handshake", "error PERMISSION_DENIED"}},
      {std::nullopt, set("rooms/a", n(1)), {"handshake", "error PERMISSION_DENIED"}},
      {member_of("o1"), {{"update", {{"name", "projects/x/databases/(default)/documents/a/b"}}}}, {"handshake", "error INVALID_ARGUMENT"}},
      {member_of("o1", -5), set("rooms/a", n(1)), {"error UNAUTHENTICATED"}},
  };
  // The cases differ in where the stream ends. The last caller is refused at the first message, so
  // its summary has no handshake entry; the others get through the handshake and fail on the
  // write.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.write.dump());
    open(c.caller);
    stream->on_message({{"database", kDb.root()}});
    // A fixed token, not the one from the handshake; the errors expected here come from the write
    // and the caller.
    stream->on_message({{"streamToken", "AQ=="}, {"writes", json::array({c.write})}});
    // The batch after the failure must not apply on this stream: the client re-sends it.
    stream->on_message({{"streamToken", "AQ=="}, {"writes", json::array({set("rooms/after", n(1))})}});
    EXPECT_EQ(sender->summary(), c.expected);
    // Read straight from the store, past the service and its access checks. All cases share that
    // store, so a single stray write would show up in the later rounds too.
    auto after = store_->get(*fs::ResourcePath::parse("orgs/o1/rooms/after"));
    // The lookup itself succeeds for an absent document; absence shows as an empty document field.
    ASSERT_TRUE(after);
    EXPECT_FALSE(after->document.has_value());
  }
}

// Judges the document a write leaves: refuses any with a field "forbidden".
class ContentPolicy final : public AccessPolicy {
 public:
  AccessDecision may_read(const OptionalCaller&, const fs::ResourcePath&, const fs::Document*) const override {
    return AccessDecision::allow();
  }
  AccessDecision may_write(const OptionalCaller&, const fs::ResourcePath&, const fs::Document* before,
                           const fs::Document* after) const override {
    // Overwritten on each call, so it tells only about the latest write judged. It is mutable
    // because may_write is const.
    seen_before = before != nullptr;
    // after can be null, so it is tested before its fields are read.
    if (after && after->fields.count("forbidden")) return AccessDecision::deny("No permission for that content.");
    return AccessDecision::allow();
  }
  AccessDecision may_query(const OptionalCaller&, const fs::Query&) const override { return AccessDecision::allow(); }
  mutable bool seen_before = false;
};

TEST_F(WriteTest, ContentPoliciesJudgeTheResultOfTheWrite) {
  // The local pointer keeps the concrete type, so seen_before can be read after the policy is
  // installed.
  auto policy = std::make_shared<ContentPolicy>();
  policy_ = policy;
  // Creates the document first, so that the policy gets a non-null before for the update.
  commit({set("rooms/a", n(1))});
  // A masked update that adds the field: only the merged result shows it.
  json merge = {{"update", {{"name", name("orgs/o1/rooms/a")}, {"fields", {{"forbidden", {{"booleanValue", true}}}}}}},
                {"updateMask", {{"fieldPaths", json::array({"forbidden"})}}}};
  auto refused = service_->commit(member_of("o1"), kDb, {{"writes", json::array({merge})}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code(), StatusCode::permission_denied);
  EXPECT_NE(refused.error().message().find("permission"), std::string::npos);
  EXPECT_TRUE(policy->seen_before);
  // Same caller and same path, without the field: the refusal above hung on the content alone.
  auto allowed = service_->commit(member_of("o1"), kDb, {{"writes", json::array({set("rooms/a", n(2))})}});
  EXPECT_TRUE(allowed);
}

TEST_F(WriteTest, OnlyThisProjectsDefaultDatabaseIsServed) {
  struct Case {
    const char* root;
    bool ok;
  };
  // Only the exact root passes. Another project, a named database, an empty or missing segment and
  // a longer path each fail.
  const Case cases[] = {
      {"projects/demo-kv/databases/(default)", true},
      {"projects/other/databases/(default)", false},
      {"projects/demo-kv/databases/named", false},
      {"projects/demo-kv", false},
      {"projects//databases/(default)", false},
      {"projects/demo-kv/databases/(default)/documents", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(service_->database_from_root(c.root).ok(), c.ok) << c.root;
  }
}

TEST_F(WriteTest, RestAnswersHaveTheShapesTheSdkAsserts) {
  commit({set("rooms/a", n(1))});
  const auto me = member_of("o1");
  // Entries are read here in the order requested, and a document that does not exist still gets
  // one, under "missing".
  auto got = service_->batch_get(me, kDb, {{"documents", {name("orgs/o1/rooms/a"), name("orgs/o1/rooms/b")}}});
  // The streamed text is built only when the assertion fails, so error() is not called on a
  // success.
  ASSERT_TRUE(got) << got.error().message();
  ASSERT_EQ(got->size(), 2u);
  EXPECT_EQ((*got)[0]["found"]["name"], name("orgs/o1/rooms/a"));
  EXPECT_TRUE((*got)[0]["found"].contains("updateTime"));
  EXPECT_EQ((*got)[1]["missing"], name("orgs/o1/rooms/b"));
  EXPECT_TRUE((*got)[1].contains("readTime"));

  // One unreadable document fails the whole call instead of giving an entry. json::array is
  // spelled out because braces around a single value are not sure to make a list.
  auto denied = service_->batch_get(member_of("o2"), kDb, {{"documents", json::array({name("orgs/o1/rooms/a")})}});
  ASSERT_FALSE(denied);
  EXPECT_EQ(denied.error().code(), StatusCode::permission_denied);

  // A query without matches must still give one element, with a readTime and no document, rather
  // than an empty list.
  const json none = {{"structuredQuery", {{"from", json::array({{{"collectionId", "empty"}}})}}}};
  auto empty = service_->run_query(me, kDb, *fs::ResourcePath::parse("orgs/o1"), none);
  ASSERT_TRUE(empty) << empty.error().message();
  ASSERT_EQ(empty->size(), 1u);
  EXPECT_TRUE((*empty)[0].contains("readTime"));
  EXPECT_FALSE((*empty)[0].contains("document"));

  const json count = {{"structuredAggregationQuery",
                       {{"aggregations", json::array({{{"alias", "aggregate_0"}, {"count", json::object()}}})},
                        {"structuredQuery", {{"from", json::array({{{"collectionId", "rooms"}}})}}}}}};
  auto counted = service_->run_aggregation_query(me, kDb, *fs::ResourcePath::parse("orgs/o1"), count);
  ASSERT_TRUE(counted) << counted.error().message();
  // Integers travel as strings in this JSON. The count is 1 because rooms/a is the only room
  // committed in this test.
  EXPECT_EQ((*counted)[0]["result"]["aggregateFields"]["aggregate_0"]["integerValue"], "1");

  // A transaction begun, read in, and committed with a precondition that no longer holds.
  auto begun = service_->begin_transaction(me, kDb, json::object());
  ASSERT_TRUE(begun) << begun.error().message();
  // What begin_transaction returned is passed on unchanged as the rollback request.
  auto rolled = service_->rollback(me, kDb, *begun);
  EXPECT_TRUE(rolled) << (rolled ? "" : rolled.error().message());
  json stale = set("rooms/a", n(3));
  // Not the time at which rooms/a was written, so the precondition fails; the commit carries no
  // transaction.
  stale["currentDocument"] = {{"updateTime", "2000-01-01T00:00:00.000000000Z"}};
  auto conflict = service_->commit(me, kDb, {{"writes", json::array({stale})}});
  ASSERT_FALSE(conflict);
  EXPECT_EQ(conflict.error().code(), StatusCode::failed_precondition);
}

}  // namespace
}  // namespace kelvari::firestore::testing
