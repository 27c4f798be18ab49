// Listen streams against a real store: what the client receives when it adds targets and when
// commits change the documents they cover.
#include "firestore/listen_stream.h"

#include "firestore_fixture.h"

namespace kelvari::firestore::testing {
namespace {

using Lines = std::vector<std::string>;

// `parent` is relative to the documents root and must name a document for the query to be
// accepted; one of the refusal cases passes a collection instead.
json query_target(int id, const json& structured, const std::string& parent = "orgs/o1") {
  return {{"addTarget", {{"targetId", id}, {"query", {{"parent", name(parent)}, {"structuredQuery", structured}}}}}};
}
json doc_target(int id, const std::string& path) {
  return {{"addTarget", {{"targetId", id}, {"documents", {{"documents", json::array({name("orgs/o1/" + path)})}}}}}};
}
// Takes the other clauses (`where`, `orderBy`, `limit`, `offset`) in `extra` and adds the
// collection to them.
json rooms(json extra = json::object()) {
  extra["from"] = json::array({{{"collectionId", "rooms"}}});
  return extra;
}
json n_at_least(int v) {
  return {{"fieldFilter", {{"field", {{"fieldPath", "n"}}}, {"op", "GREATER_THAN_OR_EQUAL"}, {"value", {{"integerValue", std::to_string(v)}}}}}};
}
json by_n() { return json::array({{{"field", {{"fieldPath", "n"}}}, {"direction", "ASCENDING"}}}); }

class ListenTest : public StoreFixture {
 protected:
  // Replaces both the sender and the stream, so a test can call it repeatedly and start each time
  // with no targets and an empty recording.
  std::shared_ptr<ListenStream> open(OptionalCaller caller = member_of("o1")) {
    sender = std::make_shared<RecordingSender>();
    stream = std::make_shared<ListenStream>(*service_, *hub_, std::move(caller), kDb, sender);
    return stream;
  }
  std::shared_ptr<RecordingSender> sender;
  std::shared_ptr<ListenStream> stream;
};

TEST_F(ListenTest, DocumentTargetFollowsCreateUpdateDelete) {
  open();
  stream->on_message(doc_target(2, "rooms/a"));
  EXPECT_EQ(sender->summary(), (Lines{"ADD 2", "CURRENT 2", "snapshot"}));
  commit({set("rooms/a", n(1))});
  EXPECT_EQ(sender->summary(), (Lines{"change rooms/a [2]", "snapshot"}));
  commit({set("rooms/b", n(1))});  // another document: nothing
  EXPECT_EQ(sender->summary(), Lines{});
  commit({remove("rooms/a")});
  EXPECT_EQ(sender->summary(), (Lines{"delete rooms/a -[2]", "snapshot"}));

  commit({set("rooms/a", n(5))});
  // The commit above has not been read yet, so the next summary holds the change for target 2
  // first and then the whole opening sequence of target 4, which includes the document because it
  // already exists.
  stream->on_message(doc_target(4, "rooms/a"));
  EXPECT_EQ(sender->summary(), (Lines{"change rooms/a [2]", "snapshot", "ADD 4", "change rooms/a [4]", "CURRENT 4", "snapshot"}));
  stream->on_message({{"removeTarget", 2}});
  EXPECT_EQ(sender->summary(), (Lines{"REMOVE 2"}));
  // With target 2 removed, the same document is reported for target 4 alone.
  commit({set("rooms/a", n(6))});
  EXPECT_EQ(sender->summary(), (Lines{"change rooms/a [4]", "snapshot"}));
}

// The query asks for rooms with n >= 1. At the start a (1) matches, b (0) does not, and other/c
// (9) lies in another collection despite its value.
TEST_F(ListenTest, QueryTargetSeesDocumentsEnterAndLeave) {
  commit({set("rooms/a", n(1)), set("rooms/b", n(0)), set("other/c", n(9))});
  open();
  stream->on_message(query_target(4, rooms({{"where", n_at_least(1)}, {"orderBy", by_n()}})));
  EXPECT_EQ(sender->summary(), (Lines{"ADD 4", "change rooms/a [4]", "CURRENT 4", "snapshot"}));

  struct Step {
    std::vector<json> writes;
    Lines expected;
  };
  // The steps build on each other. b rises from 0 to 2 and enters; a falls to 0 and leaves with
  // "remove", since the document still exists, while deleting b yields "delete". In the fifth step
  // "rooms/sub/x/rooms" is a document with the id "rooms" in collection "x", so it is no member of
  // the collection "rooms".
  const Step steps[] = {
      {{set("rooms/b", n(2))}, {"change rooms/b [4]", "snapshot"}},
      {{set("rooms/a", n(0))}, {"remove rooms/a -[4]", "snapshot"}},
      {{set("rooms/a", n(-1))}, {}},  // still outside: nothing to say
      {{remove("rooms/b")}, {"delete rooms/b -[4]", "snapshot"}},
      {{set("other/c", n(3)), set("rooms/sub/x/rooms", json::object())}, {}},
      {{set("rooms/c", n(3)), set("rooms/d", n(4))}, {"change rooms/c [4]", "change rooms/d [4]", "snapshot"}},
  };
  for (const auto& step : steps) {
    // Names the failing step by its writes, as the loop runs them all through the same lines.
    SCOPED_TRACE(json(step.writes).dump());
    commit(step.writes);
    EXPECT_EQ(sender->summary(), step.expected);
  }
}

// The query keeps the two rooms with the smallest n, so a (1) and b (2) are in the window and c
// (3) waits outside.
TEST_F(ListenTest, LimitWindowStaysExactAsDocumentsEnterAndLeave) {
  commit({set("rooms/a", n(1)), set("rooms/b", n(2)), set("rooms/c", n(3))});
  open();
  stream->on_message(query_target(6, rooms({{"orderBy", by_n()}, {"limit", 2}})));
  EXPECT_EQ(sender->summary(), (Lines{"ADD 6", "change rooms/a [6]", "change rooms/b [6]", "CURRENT 6", "snapshot"}));

  struct Step {
    std::vector<json> writes;
    Lines expected;
  };
  // The window after each step: d0 a1, then d0 a1 again, d0 b2, b2 c3, and finally h-1 g0. In the
  // last step f (1) sorts behind g and h, so it is never mentioned. A document pushed out by
  // others gets "remove", not "delete", because it still exists. Within a snapshot the expected
  // lines follow document names, not n.
  const Step steps[] = {
      // A newcomer at the front pushes the last member out.
      {{set("rooms/d", n(0))}, {"remove rooms/b -[6]", "change rooms/d [6]", "snapshot"}},
      // Beyond the window: nothing.
      {{set("rooms/e", n(9))}, {}},
      // A member leaves: the next one in the store takes its place.
      {{remove("rooms/a")}, {"delete rooms/a -[6]", "change rooms/b [6]", "snapshot"}},
      // A member moves behind a non-member: they swap.
      {{set("rooms/d", n(5))}, {"change rooms/c [6]", "remove rooms/d -[6]", "snapshot"}},
      // Entering and leaving within one commit is never reported.
      {{set("rooms/f", n(1)), set("rooms/g", n(0)), set("rooms/h", n(-1))},
       {"remove rooms/b -[6]", "remove rooms/c -[6]", "change rooms/g [6]", "change rooms/h [6]", "snapshot"}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(json(step.writes).dump());
    commit(step.writes);
    EXPECT_EQ(sender->summary(), step.expected);
  }
}

// With offset 1 the first room by n is skipped, so a (1) is hidden and b (2) shown. Adding c (0)
// makes the order c, a, b: c is the skipped one now and a comes into view. b was visible before
// and is not sent again.
TEST_F(ListenTest, OffsetWindowShiftsWhenEarlierDocumentsArrive) {
  commit({set("rooms/a", n(1)), set("rooms/b", n(2))});
  open();
  stream->on_message(query_target(6, rooms({{"orderBy", by_n()}, {"offset", 1}})));
  EXPECT_EQ(sender->summary(), (Lines{"ADD 6", "change rooms/b [6]", "CURRENT 6", "snapshot"}));
  commit({set("rooms/c", n(0))});  // skipped by the offset, pushes a into view
  EXPECT_EQ(sender->summary(), (Lines{"change rooms/a [6]", "snapshot"}));
}

TEST_F(ListenTest, ResumedTargetsAreResetAndRefusalsCarryACause) {
  commit({set("rooms/a", n(1))});
  open();
  json resumed = doc_target(8, "rooms/a");
  // With a resume token the target is not continued from where it stood: RESET tells the client to
  // forget what it holds for it, and the full result follows.
  resumed["addTarget"]["resumeToken"] = "AAAAAAAAAAE=";
  stream->on_message(resumed);
  EXPECT_EQ(sender->summary(), (Lines{"ADD 8", "RESET 8", "change rooms/a [8]", "CURRENT 8", "snapshot"}));

  struct Case {
    OptionalCaller caller;
    json target;
    Lines expected;
  };
  // Cause 7 is PERMISSION_DENIED: a member of another organisation, and no caller at all. Cause 3
  // is INVALID_ARGUMENT: a parent that is a collection, and an unknown filter. These refuse the
  // target alone, whereas an expired caller fails the stream itself, so that case expects an error
  // and no REMOVE.
  const Case cases[] = {
      {member_of("o2"), doc_target(2, "rooms/a"), {"REMOVE 2 cause=7"}},
      {std::nullopt, query_target(2, rooms()), {"REMOVE 2 cause=7"}},
      {member_of("o1"), query_target(2, rooms(), "orgs/o1/rooms"), {"REMOVE 2 cause=3"}},
      {member_of("o1"), query_target(2, rooms({{"where", {{"bogus", 1}}}})), {"REMOVE 2 cause=3"}},
      {member_of("o1", -10), doc_target(2, "rooms/a"), {"error UNAUTHENTICATED"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target.dump());
    // A fresh stream per case lets the cases reuse target id 2 and keeps one refusal from
    // affecting the next.
    open(c.caller);
    stream->on_message(c.target);
    EXPECT_EQ(sender->summary(), c.expected);
  }
}

TEST_F(ListenTest, SnapshotReadTimesNeverGoBack) {
  open();
  stream->on_message(query_target(2, rooms()));
  // Kept across the commits, so times are compared between snapshots and not just within one.
  std::string last;
  for (int i = 0; i < 5; ++i) {
    commit({set("rooms/a", n(i))});
    for (const auto& m : sender->take()) {
      if (!m.contains("targetChange") || !m["targetChange"].contains("readTime")) continue;
      const auto t = fs::parse_rfc3339(m["targetChange"]["readTime"].get<std::string>());
      ASSERT_TRUE(t.has_value());
      // Equal times are allowed; only a step backwards fails.
      if (!last.empty()) EXPECT_GE(*t, *fs::parse_rfc3339(last));
      last = m["targetChange"]["readTime"].get<std::string>();
    }
  }
  // Without this the test would pass even if no message had carried a read time.
  EXPECT_FALSE(last.empty());
}

// A client adding targets without end: each stream, and each account over all its streams,
// holds a bounded number; beyond it targets are refused with RESOURCE_EXHAUSTED (8).
TEST_F(ListenTest, TargetsAreCappedPerStreamAndPerCaller) {
  commit({set("rooms/a", n(1))});
  // Shared by both streams below, which is what lets the account's limit count over them together.
  auto caller_targets = std::make_shared<CallerTargets>();
  const ListenLimits limits{.targets_per_stream = 3, .targets_per_caller = 4, .documents_per_target = 2};
  auto stream_of = [&](OptionalCaller caller, std::shared_ptr<RecordingSender> out) {
    return std::make_shared<ListenStream>(*service_, *hub_, std::move(caller), kDb, out, CredentialCheck{}, caller_targets,
                                          limits);
  };
  auto first_out = std::make_shared<RecordingSender>();
  auto first = stream_of(member_of("o1"), first_out);
  // Targets 1 to 3 fill the stream's limit of three. The fourth is refused by that limit, since
  // the account's limit of four would still have room for it.
  for (int id = 1; id <= 4; ++id) first->on_message(doc_target(id, "rooms/a"));
  auto lines = first_out->summary();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "CURRENT 1") + std::count(lines.begin(), lines.end(), "CURRENT 2") +
                std::count(lines.begin(), lines.end(), "CURRENT 3"),
            3);
  EXPECT_EQ(lines.back(), "REMOVE 4 cause=8") << "the fourth on one stream";

  auto second_out = std::make_shared<RecordingSender>();
  auto second = stream_of(member_of("o1"), second_out);
  // The first stream still holds three targets, so this one is the account's fourth and fits. The
  // next would be its fifth and is refused, although this stream holds just one of its own three.
  second->on_message(doc_target(1, "rooms/a"));
  second->on_message(doc_target(2, "rooms/a"));
  lines = second_out->summary();
  EXPECT_EQ(lines.back(), "REMOVE 2 cause=8") << "the fifth of the account";

  // Too many documents in one target.
  json wide = {{"addTarget", {{"targetId", 9}, {"documents", {{"documents", json::array({name("orgs/o1/rooms/a"),
      name("orgs/o1/rooms/b"), name("orgs/o1/rooms/c")})}}}}}};
  // Frees a place in the account first, so the refusal of the wide target can come only from its
  // three documents against the limit of two.
  second->on_message({{"removeTarget", 1}});
  second->on_message(wide);
  EXPECT_EQ(second_out->summary(), (Lines{"REMOVE 1", "REMOVE 9 cause=8"}));

  // Removed and closed targets count no more.
  first->on_close();
  // Closing gives back the first stream's three places, and the second stream holds none by now.
  // Zero also shows that the refused targets 4, 2 and 9 were never left in the count.
  EXPECT_EQ(caller_targets->count("u-o1"), 0u);
  second->on_message(doc_target(3, "rooms/a"));
  EXPECT_EQ(second_out->summary(), (Lines{"ADD 3", "change rooms/a [3]", "CURRENT 3", "snapshot"}));
  EXPECT_EQ(caller_targets->count("u-o1"), 1u);
}

}  // namespace
}  // namespace kelvari::firestore::testing
