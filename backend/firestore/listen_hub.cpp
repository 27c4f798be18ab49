/*
 * Fans out the store's changes to the sinks watching them. Sinks register through watch under
 * string keys for a document, a collection or a collection group; deliver builds the same keys
 * from a changed path and looks them up. One mutex guards the index, so registration and delivery
 * may run on different threads.
 */
#include "firestore/listen_hub.h"

namespace kelvari::firestore {

ListenHub::ListenHub(fs::DocumentStore& store)
    : subscription_(store.subscribe([this](const fs::ChangeBatch& batch) { deliver(batch); })) {}

ListenHub::~ListenHub() { stop(); }

void ListenHub::stop() { subscription_.reset(); }

std::string ListenHub::document_key(const fs::ResourcePath& document) {
  // The prefix keeps the three kinds of key apart in one index.
  return "d\x1f" + document.str();
}
std::string ListenHub::collection_key(const fs::ResourcePath& collection) {
  return "c\x1f" + collection.str();
}
std::string ListenHub::group_key(const std::string& collection_id) { return "g\x1f" + collection_id; }

void ListenHub::watch(const std::string& key, const std::shared_ptr<ChangeSink>& sink, TargetId target) {
  std::lock_guard lock(mutex_);
  auto& entry = index_[key][sink.get()];
  entry.sink = sink;
  // Registrations are counted per target: two watch calls on a key need two unwatch calls before
  // its changes stop.
  ++entry.targets[target];
}

void ListenHub::unwatch(const std::string& key, const ChangeSink* sink, TargetId target) {
  std::lock_guard lock(mutex_);
  auto it = index_.find(key);
  if (it == index_.end()) return;
  auto entry = it->second.find(sink);
  if (entry == it->second.end()) return;
  auto& targets = entry->second.targets;
  if (auto registered = targets.find(target); registered != targets.end() && --registered->second <= 0) {
    targets.erase(registered);
  }
  if (targets.empty()) it->second.erase(entry);
  if (it->second.empty()) index_.erase(it);
}

std::size_t ListenHub::key_count() const {
  std::lock_guard lock(mutex_);
  return index_.size();
}

void ListenHub::deliver(const fs::ChangeBatch& batch) {
  struct Pending {
    std::shared_ptr<ChangeSink> sink;
    TargetChanges changes;
  };
  std::map<const ChangeSink*, Pending> pending;
  {
    std::lock_guard lock(mutex_);
    for (const auto& change : batch.changes) {
      if (!change.path.is_document()) continue;
      // A change to rooms/a looks up document rooms/a, collection rooms and group rooms.
      const std::string keys[] = {document_key(change.path), collection_key(change.path.parent()),
                                  group_key(change.path.collection_id())};
      for (const auto& key : keys) {
        auto it = index_.find(key);
        if (it == index_.end()) continue;
        for (auto& [raw, entry] : it->second) {
          auto sink = entry.sink.lock();
          if (!sink) continue;
          auto& p = pending[raw];
          // Owning the sink here keeps it alive until on_changes has run, after the lock is
          // released.
          p.sink = std::move(sink);
          for (const auto& [target, count] : entry.targets) {
            auto& changes = p.changes[target];
            // One change may reach a target through several keys. Changes are handled in order, so
            // a duplicate can only be the last one added.
            if (changes.empty() || changes.back() != &change) changes.push_back(&change);
          }
        }
      }
    }
  }
  // Outside the lock: a sink may register or drop targets while handling its changes.
  for (auto& [raw, p] : pending) p.sink->on_changes(batch, p.changes);
}

}  // namespace kelvari::firestore
