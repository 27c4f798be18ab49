#include "core/rate_limiter.h"

#include <gtest/gtest.h>

namespace kelvari::fs {
namespace {

TEST(RateLimiterTest, SlidingWindow) {
  RateLimiter limiter(2, std::chrono::minutes(15));
  auto t0 = RateLimiter::Clock::now();
  limiter.record("k", t0);
  EXPECT_FALSE(limiter.blocked("k", t0));
  limiter.record("k", t0 + std::chrono::minutes(5));
  EXPECT_TRUE(limiter.blocked("k", t0 + std::chrono::minutes(6)));
  EXPECT_FALSE(limiter.blocked("other", t0));
  EXPECT_FALSE(limiter.blocked("k", t0 + std::chrono::minutes(15)));  // the first one left the window
  limiter.clear("k");
  EXPECT_FALSE(limiter.blocked("k", t0 + std::chrono::minutes(6)));
}

}  // namespace
}  // namespace kelvari::fs
