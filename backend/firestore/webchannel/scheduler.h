#pragma once
// Delayed callbacks for channel timeouts (long-poll expiry, keep-alives, idle sessions).
// An interface so tests can drive time by hand instead of sleeping.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace kelvari::firestore::webchannel {

using Clock = std::chrono::steady_clock;
using TimerId = std::uint64_t;

class Scheduler {
 public:
  virtual ~Scheduler() = default;
  virtual TimerId after(Clock::duration delay, std::function<void()> task) = 0;
  // Cancels a task that has not started; harmless for unknown or finished ids.
  virtual void cancel(TimerId id) = 0;
  virtual Clock::time_point now() const = 0;
};

// Runs tasks on one background thread of its own.
class ThreadScheduler final : public Scheduler {
 public:
  ThreadScheduler();
  ~ThreadScheduler() override;
  ThreadScheduler(const ThreadScheduler&) = delete;
  ThreadScheduler& operator=(const ThreadScheduler&) = delete;

  TimerId after(Clock::duration delay, std::function<void()> task) override;
  void cancel(TimerId id) override;
  Clock::time_point now() const override { return Clock::now(); }

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::multimap<Clock::time_point, std::pair<TimerId, std::function<void()>>> tasks_;
  TimerId next_id_ = 1;
  bool stopping_ = false;
  std::thread thread_;
};

// Time moves only when the test says so; due tasks run inside advance().
class ManualScheduler final : public Scheduler {
 public:
  TimerId after(Clock::duration delay, std::function<void()> task) override;
  void cancel(TimerId id) override;
  Clock::time_point now() const override;
  void advance(Clock::duration by);
  std::size_t pending() const;

 private:
  mutable std::mutex mutex_;
  Clock::time_point now_{};
  std::multimap<Clock::time_point, std::pair<TimerId, std::function<void()>>> tasks_;
  TimerId next_id_ = 1;
};

}  // namespace kelvari::firestore::webchannel
