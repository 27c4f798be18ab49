#pragma once
// Delivers change batches to listeners on one thread, in the order they were queued.
// Internal to the store.

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "document_store.h"

namespace kelvari::fs {

struct Subscription::Hub {
  Hub();
  ~Hub();  // delivers what is queued, then stops

  uint64_t add(ChangeListener listener);
  void remove(uint64_t id);
  void publish(std::shared_ptr<const ChangeBatch> batch);
  void wait_idle();
  void stop();

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;   // new work or stop
  std::condition_variable idle_;   // a batch or a listener call finished
  std::deque<std::shared_ptr<const ChangeBatch>> queue_;
  std::map<uint64_t, std::shared_ptr<ChangeListener>> listeners_;
  uint64_t next_id_ = 1;
  uint64_t running_id_ = 0;  // listener being called right now
  uint64_t published_ = 0;
  uint64_t delivered_ = 0;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace kelvari::fs
