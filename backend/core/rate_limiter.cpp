#include "core/rate_limiter.h"

namespace kelvari::fs {

void RateLimiter::prune(std::deque<Clock::time_point>& times, Clock::time_point now) const {
  while (!times.empty() && now - times.front() >= window_) times.pop_front();
}

bool RateLimiter::blocked(const std::string& key, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  auto found = events_.find(key);
  if (found == events_.end()) return false;
  prune(found->second, now);
  return found->second.size() >= limit_;
}

void RateLimiter::record(const std::string& key, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  auto& times = events_[key];
  prune(times, now);
  times.push_back(now);
  while (times.size() > limit_) times.pop_front();  // more than `limit` adds nothing
  if (++records_since_sweep_ >= 1024) {
    records_since_sweep_ = 0;
    for (auto it = events_.begin(); it != events_.end();) {
      prune(it->second, now);
      it = it->second.empty() ? events_.erase(it) : std::next(it);
    }
  }
}

void RateLimiter::clear(const std::string& key) {
  std::lock_guard lock(mutex_);
  events_.erase(key);
}

}  // namespace kelvari::fs
