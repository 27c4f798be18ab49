#pragma once
// Fans committed changes out to the Listen targets they can affect. Streams register index
// keys for each of their targets (a document, a collection, a collection-group id); a change
// reaches only the targets holding one of its keys, and each target only with the changes that
// concern it: a target no change of a commit can touch is never looked at, however many are
// open.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/resource_name.h"
#include "store/document_store.h"

namespace kelvari::firestore {

using TargetId = std::int32_t;
// For each target of one sink that a commit may touch, the changes under the target's keys, in
// commit order.
using TargetChanges = std::map<TargetId, std::vector<const fs::DocumentChange*>>;

class ChangeSink {
 public:
  virtual ~ChangeSink() = default;
  // Called on the store's notification thread with the changes of one commit, by target.
  virtual void on_changes(const fs::ChangeBatch& batch, const TargetChanges& changes) = 0;
};

class ListenHub {
 public:
  explicit ListenHub(fs::DocumentStore& store);
  ~ListenHub();
  ListenHub(const ListenHub&) = delete;
  ListenHub& operator=(const ListenHub&) = delete;

  static std::string document_key(const fs::ResourcePath& document);
  static std::string collection_key(const fs::ResourcePath& collection);
  static std::string group_key(const std::string& collection_id);

  // Registrations are counted: a target registering a key twice must unwatch it twice.
  void watch(const std::string& key, const std::shared_ptr<ChangeSink>& sink, TargetId target);
  void unwatch(const std::string& key, const ChangeSink* sink, TargetId target);
  void stop();

  // Index size (for tests): keys with at least one sink.
  std::size_t key_count() const;

 private:
  void deliver(const fs::ChangeBatch& batch);

  struct Entry {
    std::weak_ptr<ChangeSink> sink;
    std::map<TargetId, int> targets;  // registrations of the key by target
  };
  mutable std::mutex mutex_;
  std::unordered_map<std::string, std::map<const ChangeSink*, Entry>> index_;
  fs::Subscription subscription_;
};

}  // namespace kelvari::firestore
