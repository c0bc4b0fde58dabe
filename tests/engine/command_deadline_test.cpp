/*
 * Checks a scope object that puts a deadline on its own thread and cuts time-outs down to the time
 * left. Scopes nest, the nearest deadline wins, and leaving a scope brings back the one around it.
 */
#include "engine/command_deadline.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <thread>

namespace quillet {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

TEST(CommandDeadline, BoundsTimeOutsOnlyWhileOpenAndOnlyOnItsThread) {
  EXPECT_FALSE(CommandDeadline::current());
  EXPECT_EQ(CommandDeadline::bound_ms(5000), 5000u);
  {
    const CommandDeadline outer(Clock::now() + milliseconds(1000));
    EXPECT_LE(CommandDeadline::bound_ms(5000), 1000u);
    EXPECT_GT(CommandDeadline::bound_ms(5000), 500u);
    EXPECT_EQ(CommandDeadline::bound_ms(10), 10u);  // a shorter time-out stays
    std::uint64_t elsewhere = 0;
    // This thread opened no scope, so 5000 comes back whole; join makes reading its result
    // race-free.
    std::thread([&] { elsewhere = CommandDeadline::bound_ms(5000); }).join();
    EXPECT_EQ(elsewhere, 5000u);
    {
      // An inner scope only brings the deadline closer.
      const CommandDeadline later(Clock::now() + milliseconds(60000));
      EXPECT_LE(CommandDeadline::bound_ms(5000), 1000u);
      const CommandDeadline sooner(Clock::now() + milliseconds(100));
      EXPECT_LE(CommandDeadline::bound_ms(5000), 100u);
    }
    // Both inner scopes have closed, so the outer deadline counts again; a leftover 100 ms one
    // would fail here.
    EXPECT_GT(CommandDeadline::bound_ms(5000), 100u);
    const auto far = Clock::time_point::max();
    EXPECT_EQ(CommandDeadline::bound(far), *CommandDeadline::current());
  }
  EXPECT_FALSE(CommandDeadline::current());
}

TEST(CommandDeadline, APassedDeadlineLeavesNoTime) {
  const CommandDeadline spent(Clock::now() - milliseconds(1));
  EXPECT_EQ(CommandDeadline::bound_ms(5000), 0u);
  // Time already past counts as 0 and does not wrap to a huge unsigned number.
  EXPECT_EQ(CommandDeadline::bound_ms(std::numeric_limits<std::uint64_t>::max()), 0u);
}

}  // namespace
}  // namespace quillet
