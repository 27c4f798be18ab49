#pragma once
// Counts events per key (an account's e-mail, a remote address) in a sliding window: after
// `limit` events within `window` the key is blocked until the oldest event leaves the window.
// Sign-in counts its failures with it, password resets their requests. Thread-safe; memory
// bounded by pruning.
#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

namespace kelvari::fs {

class RateLimiter {
 public:
  using Clock = std::chrono::steady_clock;

  RateLimiter(std::size_t limit, Clock::duration window) : limit_(limit), window_(window) {}

  bool blocked(const std::string& key, Clock::time_point now = Clock::now());
  void record(const std::string& key, Clock::time_point now = Clock::now());
  void clear(const std::string& key);

 private:
  void prune(std::deque<Clock::time_point>& times, Clock::time_point now) const;

  std::size_t limit_;
  Clock::duration window_;
  std::mutex mutex_;
  std::unordered_map<std::string, std::deque<Clock::time_point>> events_;
  std::size_t records_since_sweep_ = 0;
};

}  // namespace kelvari::fs
