#include "functions/logic_pool.h"

#include <cstdlib>
#include <string>

namespace kelvari::functions {
namespace {

std::size_t positive_setting(const char* name, std::size_t fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return fallback;
  char* end = nullptr;
  const long long value = std::strtoll(text, &end, 10);
  if (*end != '\0' || value <= 0 || value > 4096) return fallback;
  return static_cast<std::size_t>(value);
}

}  // namespace

LogicPoolSize logic_pool_size_from_environment() {
  LogicPoolSize size;
  size.workers = positive_setting("KELVARI_LOGIC_WORKERS", size.workers);
  size.queue = positive_setting("KELVARI_LOGIC_QUEUE", size.queue);
  return size;
}

LogicPool::LogicPool(LogicPoolSize size) : size_{size.workers > 0 ? size.workers : 1, size.queue} {
  workers_.reserve(size_.workers);
  for (std::size_t i = 0; i < size_.workers; ++i) workers_.emplace_back([this] { run(); });
}

LogicPool::~LogicPool() { stop(); }

bool LogicPool::submit(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_ || unfinished_ >= size_.workers + size_.queue) return false;
    queue_.push_back(std::move(task));
    ++unfinished_;
  }
  wake_.notify_one();
  return true;
}

void LogicPool::stop() {
  {
    std::lock_guard lock(mutex_);
    if (stopping_ && workers_.empty()) return;
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& worker : workers_) {
    if (worker.joinable()) worker.join();
  }
  workers_.clear();
}

void LogicPool::run() {
  std::unique_lock lock(mutex_);
  while (true) {
    wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopping, nothing left
    auto task = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    try {
      task();
    } catch (...) {
      // A failing task must not take a worker with it; callables answer their own errors.
    }
    lock.lock();
    --unfinished_;
  }
}

}  // namespace kelvari::functions
