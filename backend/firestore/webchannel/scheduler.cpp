/*
 * Runs delayed callbacks from a multimap sorted by due time, either on a background thread or on a
 * clock moved by hand. Both variants take a task out of the map under the lock and run it with the
 * lock released, so a task may itself schedule or cancel others. Ids start at 1, which leaves 0
 * free for callers to mean no timer.
 */
#include "scheduler.h"

#include <vector>

namespace kelvari::firestore::webchannel {
namespace {

template <typename Tasks>
void erase_id(Tasks& tasks, TimerId id) {
  // The map is sorted by time rather than id, so this is a linear search.
  for (auto it = tasks.begin(); it != tasks.end(); ++it) {
    if (it->second.first == id) {
      tasks.erase(it);
      return;
    }
  }
}

}  // namespace

ThreadScheduler::ThreadScheduler() : thread_([this] { run(); }) {}

ThreadScheduler::~ThreadScheduler() {
  {
    // The flag is set under the mutex so that run() cannot miss it between its check and its wait.
    // Tasks still queued are dropped without running, and join() waits for one in progress.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

TimerId ThreadScheduler::after(Clock::duration delay, std::function<void()> task) {
  TimerId id = 0;
  {
    std::lock_guard lock(mutex_);
    id = next_id_++;
    tasks_.emplace(Clock::now() + delay, std::make_pair(id, std::move(task)));
  }
  wake_.notify_all();
  return id;
}

void ThreadScheduler::cancel(TimerId id) {
  std::lock_guard lock(mutex_);
  erase_id(tasks_, id);
}

void ThreadScheduler::run() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (tasks_.empty()) {
      wake_.wait(lock);
      continue;
    }
    // The due time is copied because waiting releases the lock, and cancel() may erase the entry
    // meanwhile. After each wake the loop looks again at the earliest task, which may be a new
    // one.
    const auto due = tasks_.begin()->first;
    if (Clock::now() < due) {
      wake_.wait_until(lock, due);
      continue;
    }
    auto task = std::move(tasks_.begin()->second.second);
    tasks_.erase(tasks_.begin());
    lock.unlock();
    task();
    lock.lock();
  }
}

TimerId ManualScheduler::after(Clock::duration delay, std::function<void()> task) {
  std::lock_guard lock(mutex_);
  const TimerId id = next_id_++;
  tasks_.emplace(now_ + delay, std::make_pair(id, std::move(task)));
  return id;
}

void ManualScheduler::cancel(TimerId id) {
  std::lock_guard lock(mutex_);
  erase_id(tasks_, id);
}

Clock::time_point ManualScheduler::now() const {
  std::lock_guard lock(mutex_);
  return now_;
}

void ManualScheduler::advance(Clock::duration by) {
  Clock::time_point target;
  {
    std::lock_guard lock(mutex_);
    target = now_ + by;
  }
  while (true) {
    std::function<void()> task;
    {
      std::lock_guard lock(mutex_);
      if (tasks_.empty() || tasks_.begin()->first > target) {
        now_ = target;
        return;
      }
      // The clock stops at each due time, so tasks that re-arm are honoured within one call:
      // advancing 10 s over a task that repeats every 4 s runs it at 4 and 8, then leaves the
      // clock at 10.
      now_ = tasks_.begin()->first;
      task = std::move(tasks_.begin()->second.second);
      tasks_.erase(tasks_.begin());
    }
    task();
  }
}

std::size_t ManualScheduler::pending() const {
  std::lock_guard lock(mutex_);
  return tasks_.size();
}

}  // namespace kelvari::firestore::webchannel
