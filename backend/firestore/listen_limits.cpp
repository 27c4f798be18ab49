#include "firestore/listen_limits.h"

namespace kelvari::firestore {

bool CallerTargets::acquire(const std::string& caller, std::size_t limit) {
  std::lock_guard lock(mutex_);
  std::size_t& open = open_[caller];
  if (open >= limit) return false;
  ++open;
  return true;
}

void CallerTargets::release(const std::string& caller, std::size_t count) {
  std::lock_guard lock(mutex_);
  auto it = open_.find(caller);
  if (it == open_.end()) return;
  it->second = it->second > count ? it->second - count : 0;
  if (it->second == 0) open_.erase(it);
}

std::size_t CallerTargets::count(const std::string& caller) const {
  std::lock_guard lock(mutex_);
  auto it = open_.find(caller);
  return it == open_.end() ? 0 : it->second;
}

}  // namespace kelvari::firestore
