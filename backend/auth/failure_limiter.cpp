#include "auth/failure_limiter.h"

namespace kelvari::auth {

void FailureLimiter::prune(std::deque<Clock::time_point>& times, Clock::time_point now) const {
  while (!times.empty() && now - times.front() >= window_) times.pop_front();
}

bool FailureLimiter::blocked(const std::string& key, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  auto found = failures_.find(key);
  if (found == failures_.end()) return false;
  prune(found->second, now);
  return found->second.size() >= limit_;
}

void FailureLimiter::record_failure(const std::string& key, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  auto& times = failures_[key];
  prune(times, now);
  times.push_back(now);
  while (times.size() > limit_) times.pop_front();  // more than `limit` adds nothing
  if (++records_since_sweep_ >= 1024) {
    records_since_sweep_ = 0;
    for (auto it = failures_.begin(); it != failures_.end();) {
      prune(it->second, now);
      it = it->second.empty() ? failures_.erase(it) : std::next(it);
    }
  }
}

void FailureLimiter::clear(const std::string& key) {
  std::lock_guard lock(mutex_);
  failures_.erase(key);
}

}  // namespace kelvari::auth
