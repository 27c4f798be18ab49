#pragma once
// Counts failed sign-ins per key (an account's e-mail, a remote address) in a sliding window,
// so guessing passwords is bounded: after `limit` failures within `window` the key is blocked
// until the oldest failure leaves the window. Thread-safe; memory bounded by pruning.
#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

namespace kelvari::auth {

class FailureLimiter {
 public:
  using Clock = std::chrono::steady_clock;

  FailureLimiter(std::size_t limit, Clock::duration window) : limit_(limit), window_(window) {}

  bool blocked(const std::string& key, Clock::time_point now = Clock::now());
  void record_failure(const std::string& key, Clock::time_point now = Clock::now());
  void clear(const std::string& key);

 private:
  void prune(std::deque<Clock::time_point>& times, Clock::time_point now) const;

  std::size_t limit_;
  Clock::duration window_;
  std::mutex mutex_;
  std::unordered_map<std::string, std::deque<Clock::time_point>> failures_;
  std::size_t records_since_sweep_ = 0;
};

}  // namespace kelvari::auth
