#pragma once
// Fans committed changes out to the Listen streams they can affect. Streams register index
// keys for their targets (a document, a collection, a collection-group id); a change reaches
// only the streams holding one of its keys, and only with the changes that concern them.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/resource_name.h"
#include "store/document_store.h"

namespace kelvari::firestore {

class ChangeSink {
 public:
  virtual ~ChangeSink() = default;
  // Called on the store's notification thread with the changes of one commit that match one
  // of the sink's keys.
  virtual void on_changes(const fs::ChangeBatch& batch,
                          const std::vector<const fs::DocumentChange*>& changes) = 0;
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

  // Registrations are counted: a sink registering a key twice must unwatch it twice.
  void watch(const std::string& key, const std::shared_ptr<ChangeSink>& sink);
  void unwatch(const std::string& key, const ChangeSink* sink);
  void stop();

  // Index size (for tests): keys with at least one sink.
  std::size_t key_count() const;

 private:
  void deliver(const fs::ChangeBatch& batch);

  struct Entry {
    std::weak_ptr<ChangeSink> sink;
    int count = 0;
  };
  mutable std::mutex mutex_;
  std::unordered_map<std::string, std::map<const ChangeSink*, Entry>> index_;
  fs::Subscription subscription_;
};

}  // namespace kelvari::firestore
