#include "functions/triggers.h"

#include <algorithm>
#include <cstdio>
#include <exception>

namespace kelvari::functions {

TriggerDispatcher::TriggerDispatcher(std::shared_ptr<fs::DocumentStore> store, TriggerOptions options)
    : store_(std::move(store)), options_(options) {}

TriggerDispatcher::~TriggerDispatcher() { stop(); }

void TriggerDispatcher::on(std::string name, std::string pattern, std::vector<ChangeKind> kinds, TriggerHandler handler) {
  registrations_.push_back({std::move(name), rules::PathPattern(pattern), std::move(kinds), std::move(handler)});
}

void TriggerDispatcher::start() {
  {
    std::lock_guard lock(mutex_);
    if (worker_.joinable()) return;
    stopping_ = false;
  }
  worker_ = std::thread([this] { loop(); });
  subscription_ = store_->subscribe([this](const fs::ChangeBatch& batch) { enqueue(batch); });
}

void TriggerDispatcher::stop() {
  subscription_.reset();
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    queue_.clear();
  }
  changed_.notify_all();
  if (worker_.joinable()) worker_.join();
}

// Runs on the store's notification thread: only matching and queueing, so commits and other
// listeners are never held up by handlers.
void TriggerDispatcher::enqueue(const fs::ChangeBatch& batch) {
  std::vector<Pending> found;
  for (const auto& change : batch.changes) {
    ChangeKind kind = !change.before ? ChangeKind::create : (!change.after ? ChangeKind::remove : ChangeKind::update);
    for (size_t i = 0; i < registrations_.size(); ++i) {
      const Registration& reg = registrations_[i];
      if (std::find(reg.kinds.begin(), reg.kinds.end(), kind) == reg.kinds.end()) continue;
      auto params = reg.pattern.match(change.path.segments());
      if (!params) continue;
      TriggerEvent ev{kind, change.path, std::move(*params), change.before, change.after, batch.sequence, batch.commit_time, 1};
      found.push_back({i, std::move(ev), std::chrono::steady_clock::now()});
    }
  }
  if (found.empty()) return;
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    for (auto& p : found) queue_.push_back(std::move(p));
  }
  changed_.notify_all();
}

void TriggerDispatcher::loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    if (stopping_) return;
    // The earliest event whose retry delay has passed (retries wait; new events don't).
    auto now = std::chrono::steady_clock::now();
    auto ready = std::find_if(queue_.begin(), queue_.end(), [&](const Pending& p) { return p.not_before <= now; });
    if (ready == queue_.end()) {
      auto next = std::min_element(queue_.begin(), queue_.end(),
                                   [](const Pending& a, const Pending& b) { return a.not_before < b.not_before; });
      changed_.wait_until(lock, next->not_before);
      continue;
    }
    Pending job = std::move(*ready);
    queue_.erase(ready);
    running_handler_ = true;
    lock.unlock();

    const Registration& reg = registrations_[job.registration];
    fs::Status outcome = fs::ok_status();
    std::string failure;
    try {
      outcome = reg.handler(job.event);
      if (!outcome.ok()) failure = outcome.error().message;
    } catch (const std::exception& e) {
      failure = e.what();
      outcome = fs::Error{fs::StatusCode::internal, failure};
    } catch (...) {
      failure = "unknown exception";
      outcome = fs::Error{fs::StatusCode::internal, failure};
    }

    lock.lock();
    running_handler_ = false;
    if (outcome.ok()) {
      ++stats_.ran;
    } else {
      ++stats_.failed_attempts;
      if (job.event.attempt < options_.max_attempts && !stopping_) {
        auto delay = options_.first_retry_delay * (1 << (job.event.attempt - 1));
        job.event.attempt += 1;
        job.not_before = std::chrono::steady_clock::now() + delay;
        queue_.push_back(std::move(job));
      } else {
        ++stats_.given_up;
        std::fprintf(stderr, "[triggers] %s on %s gave up after %d attempts: %s\n", reg.name.c_str(),
                     job.event.path.str().c_str(), job.event.attempt, failure.c_str());
      }
    }
    changed_.notify_all();
  }
}

void TriggerDispatcher::wait_idle() {
  // Handlers commit too, and their commits can trigger more handlers: settle until a round
  // adds no commit.
  for (;;) {
    std::int64_t before = store_->last_sequence();
    store_->wait_for_notifications();
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return stopping_ || (queue_.empty() && !running_handler_); });
      if (stopping_) return;
    }
    if (store_->last_sequence() == before) return;
  }
}

TriggerDispatcher::Stats TriggerDispatcher::stats() const {
  std::lock_guard lock(mutex_);
  return stats_;
}

}  // namespace kelvari::functions
