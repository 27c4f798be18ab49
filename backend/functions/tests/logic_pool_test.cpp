// The logic pool: work runs on its own threads, waits in a bounded queue, and is refused at
// once when the queue is full.
#include "functions/logic_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace kelvari::functions {
namespace {

TEST(LogicPool, RunsOffTheCallerAndRefusesBeyondTheQueue) {
  LogicPool pool({.workers = 1, .queue = 1});
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<std::thread::id> started;
  std::atomic<int> ran{0};
  ASSERT_TRUE(pool.submit([&] {
    started.set_value(std::this_thread::get_id());
    released.wait();
    ++ran;
  }));
  EXPECT_NE(started.get_future().get(), std::this_thread::get_id());
  EXPECT_TRUE(pool.submit([&] { ++ran; })) << "one may wait";
  EXPECT_FALSE(pool.submit([&] { ++ran; })) << "the queue is full while the worker is busy";
  release.set_value();
  pool.stop();  // what was queued still runs
  EXPECT_EQ(ran.load(), 2);
  EXPECT_FALSE(pool.submit([] {})) << "nothing is taken after stop";
}

TEST(LogicPool, SizeComesFromTheEnvironment) {
  setenv("KELVARI_LOGIC_WORKERS", "3", 1);
  setenv("KELVARI_LOGIC_QUEUE", "zero", 1);  // refused: keeps the default
  const LogicPoolSize size = logic_pool_size_from_environment();
  unsetenv("KELVARI_LOGIC_WORKERS");
  unsetenv("KELVARI_LOGIC_QUEUE");
  EXPECT_EQ(size.workers, 3u);
  EXPECT_EQ(size.queue, LogicPoolSize{}.queue);
}

}  // namespace
}  // namespace kelvari::functions
