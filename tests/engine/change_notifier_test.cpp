/*
 * Exercises a counter that bump raises by one and that wait compares with the value the caller
 * last saw: true as soon as the two differ, false when the time runs out first.
 */
#include "engine/change_notifier.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>
#include <vector>

namespace quillet {
namespace {

using namespace std::chrono_literals;

TEST(ChangeNotifier, ImmediateAnswers) {
  ChangeNotifier n;
  EXPECT_EQ(n.current(), 0u);
  EXPECT_FALSE(n.wait(0, 0ms));
  EXPECT_TRUE(n.wait(5, 0ms));  // seen differs: true at once
  n.bump();
  n.bump();
  EXPECT_EQ(n.current(), 2u);
  EXPECT_TRUE(n.wait(0, 0ms));
  // Two bumps left the counter at 2, so nothing differs and the wait has to run out.
  EXPECT_FALSE(n.wait(2, 1ms));
}

TEST(ChangeNotifier, BumpWakesEveryWaiterBeforeDeadline) {
  auto n = std::make_shared<ChangeNotifier>();
  std::atomic<int> woke{0};
  std::vector<std::thread> waiters;
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 4; ++i)
    waiters.emplace_back([&] {
      if (n->wait(0, std::chrono::milliseconds(60000))) ++woke;
    });
  std::this_thread::sleep_for(20ms);  // let the waiters block; the bump is the event under test
  // A waiter that starts late still gets true, because its 0 no longer equals 1.
  n->bump();
  for (auto& t : waiters) t.join();
  EXPECT_EQ(woke.load(), 4);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
}

TEST(ChangeNotifier, HugeTimeoutsSaturate) {
  auto max_ms = std::numeric_limits<std::uint64_t>::max();
  // Adding this many milliseconds to now would overflow the clock's range, so the deadline stops
  // at its maximum.
  EXPECT_EQ(saturating_deadline_ms(max_ms), std::chrono::steady_clock::time_point::max());
  EXPECT_GT(saturating_deadline_ms(1000), std::chrono::steady_clock::now());
  ChangeNotifier n;
  std::thread t([&] {
    std::this_thread::sleep_for(10ms);
    n.bump();
  });
  EXPECT_TRUE(n.wait(0, std::chrono::milliseconds::max()));
  t.join();
}

}  // namespace
}  // namespace quillet
