#include "notifier.h"

#include <vector>

namespace kelvari::fs {

Subscription::Hub::Hub() : thread_([this] { run(); }) {}

Subscription::Hub::~Hub() { stop(); }

void Subscription::Hub::stop() {
  {
    std::lock_guard lock(mutex_);
    if (stopping_ && !thread_.joinable()) return;
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

uint64_t Subscription::Hub::add(ChangeListener listener) {
  std::lock_guard lock(mutex_);
  const uint64_t id = next_id_++;
  listeners_[id] = std::make_shared<ChangeListener>(std::move(listener));
  return id;
}

void Subscription::Hub::remove(uint64_t id) {
  std::unique_lock lock(mutex_);
  listeners_.erase(id);
  // From another thread, wait until a call in progress has returned; from the callback
  // itself, waiting would never end.
  if (thread_.get_id() != std::this_thread::get_id()) idle_.wait(lock, [&] { return running_id_ != id; });
}

void Subscription::Hub::publish(std::shared_ptr<const ChangeBatch> batch) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(batch));
    ++published_;
  }
  wake_.notify_one();
}

void Subscription::Hub::wait_idle() {
  std::unique_lock lock(mutex_);
  const uint64_t target = published_;
  if (thread_.get_id() == std::this_thread::get_id()) return;
  idle_.wait(lock, [&] { return delivered_ >= target || !thread_.joinable(); });
}

void Subscription::Hub::run() {
  std::unique_lock lock(mutex_);
  while (true) {
    wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) break;  // stopping, nothing left to deliver
    auto batch = std::move(queue_.front());
    queue_.pop_front();
    std::vector<std::pair<uint64_t, std::shared_ptr<ChangeListener>>> targets(listeners_.begin(), listeners_.end());
    for (auto& [id, listener] : targets) {
      if (!listeners_.count(id)) continue;  // removed while an earlier listener ran
      running_id_ = id;
      lock.unlock();
      try {
        (*listener)(*batch);
      } catch (...) {
        // A failing listener must not stop delivery to the others (or kill the thread).
      }
      lock.lock();
      running_id_ = 0;
      idle_.notify_all();
    }
    ++delivered_;
    idle_.notify_all();
  }
  delivered_ = published_;
  idle_.notify_all();
}

Subscription::Subscription(Subscription&& o) noexcept : hub_(std::move(o.hub_)), id_(o.id_) { o.id_ = 0; }

Subscription& Subscription::operator=(Subscription&& o) noexcept {
  if (this != &o) {
    reset();
    hub_ = std::move(o.hub_);
    id_ = o.id_;
    o.id_ = 0;
  }
  return *this;
}

Subscription::~Subscription() { reset(); }

void Subscription::reset() {
  if (hub_ && id_) hub_->remove(id_);
  hub_.reset();
  id_ = 0;
}

}  // namespace kelvari::fs
