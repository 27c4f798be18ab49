// The hub hands each commit only to the targets whose keys its changes carry.
#include "firestore/listen_hub.h"

#include "firestore_fixture.h"

namespace kelvari::firestore::testing {
namespace {

// Records, per commit, which targets were handed which documents.
class RecordingSink : public ChangeSink {
 public:
  // Copies the paths out as strings, so the record does not depend on the change pointers once the
  // call has returned.
  void on_changes(const fs::ChangeBatch&, const TargetChanges& changes) override {
    std::map<TargetId, std::vector<std::string>> seen;
    for (const auto& [target, list] : changes) {
      for (const auto* change : list) seen[target].push_back(change->path.str());
    }
    calls.push_back(std::move(seen));
  }
  // One entry per call, so its size also shows whether a commit caused a call at all.
  std::vector<std::map<TargetId, std::vector<std::string>>> calls;
};

class ListenHubTest : public StoreFixture {
 protected:
  fs::ResourcePath path(const std::string& relative) {
    auto parsed = fs::parse_name_in(name("orgs/o1/" + relative), kDb);
    EXPECT_TRUE(parsed);
    return *parsed;
  }
};

using Seen = std::map<TargetId, std::vector<std::string>>;

// Targets 1, 2 and 3 watch a document, a collection and a collection group through one sink. The
// thousand document targets numbered from 10 match none of the commits, so any of them turning up
// in a call would break the exact comparisons.
TEST_F(ListenHubTest, OnlyTargetsUnderAChangedKeyAreHandedTheChange) {
  auto sink = std::make_shared<RecordingSink>();
  hub_->watch(ListenHub::document_key(path("rooms/a")), sink, 1);
  hub_->watch(ListenHub::collection_key(path("rooms")), sink, 2);
  hub_->watch(ListenHub::group_key("desks"), sink, 3);
  for (int i = 0; i < 1000; ++i) hub_->watch(ListenHub::document_key(path("rooms/x" + std::to_string(i))), sink, 10 + i);
  const std::string a = path("rooms/a").str();
  const std::string b = path("rooms/b").str();
  const std::string desk = path("floors/f/desks/d").str();

  commit({set("rooms/a", n(1))});
  commit({set("rooms/b", n(1)), set("floors/f/desks/d", n(1))});
  commit({set("other/c", n(1))});  // no key of any target: no call at all
  ASSERT_EQ(sink->calls.size(), 2u);
  // rooms/a carries both its own document key and the key of its collection, so one call names
  // targets 1 and 2.
  EXPECT_EQ(sink->calls[0], (Seen{{1, {a}}, {2, {a}}}));
  // Both writes of the second commit arrive in a single call, each under the target it concerns.
  EXPECT_EQ(sink->calls[1], (Seen{{2, {b}}, {3, {desk}}}));
}

// Target 1 registers twice and leaves once, so one registration remains; target 2 registers once
// and leaves once, so none does. The commit therefore reaches target 1 alone, and lists the
// document once. Its last `unwatch` must also drop the key itself, which `key_count()` shows.
TEST_F(ListenHubTest, RegistrationsAreCountedPerTarget) {
  auto sink = std::make_shared<RecordingSink>();
  const std::string key = ListenHub::collection_key(path("rooms"));
  hub_->watch(key, sink, 1);
  hub_->watch(key, sink, 1);
  hub_->watch(key, sink, 2);
  hub_->unwatch(key, sink.get(), 1);
  hub_->unwatch(key, sink.get(), 2);
  commit({set("rooms/a", n(1))});
  ASSERT_EQ(sink->calls.size(), 1u);
  EXPECT_EQ(sink->calls[0], (Seen{{1, {path("rooms/a").str()}}}));
  hub_->unwatch(key, sink.get(), 1);
  EXPECT_EQ(hub_->key_count(), 0u);
}

}  // namespace
}  // namespace kelvari::firestore::testing
