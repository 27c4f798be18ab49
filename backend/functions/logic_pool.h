#pragma once
// Server logic's own threads. Callables run here, never on the HTTP threads, so a slow one
// cannot hold up streams and other requests. Beyond one task per worker, at most `queue` tasks
// wait; past that, submit refuses at once and the caller answers "resource-exhausted".
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kelvari::functions {

struct LogicPoolSize {
  std::size_t workers = 4;
  std::size_t queue = 64;  // tasks waiting for a worker
};

// KELVARI_LOGIC_WORKERS and KELVARI_LOGIC_QUEUE (positive integers) over the defaults.
LogicPoolSize logic_pool_size_from_environment();

class LogicPool {
 public:
  explicit LogicPool(LogicPoolSize size);
  ~LogicPool();  // stop()
  LogicPool(const LogicPool&) = delete;
  LogicPool& operator=(const LogicPool&) = delete;

  // False when `workers + queue` tasks are already running or waiting, or after stop().
  bool submit(std::function<void()> task);
  // Runs what is queued, then joins the workers.
  void stop();

  const LogicPoolSize& size() const { return size_; }

 private:
  void run();

  const LogicPoolSize size_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  std::size_t unfinished_ = 0;  // running or waiting
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace kelvari::functions
