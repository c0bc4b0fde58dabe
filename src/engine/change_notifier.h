// The change notifier: a generation counter that waiters block on.
//
// Engines own one per engine and one per tab and bump it for every queued page
// event and every action; waits block here in slices instead of sleeping.
// Thread-safe: bump() never blocks on a waiter; wait() returns as soon as the
// generation moves away from `seen`, or at the time-out. Held by shared_ptr so a
// waiter may keep a tab's notifier alive after releasing every engine lock.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace quillet {

class ChangeNotifier {
 public:
  void bump();
  // True when the generation differs from `seen` at the end; false when the
  // time-out ran out first. A huge time-out saturates instead of overflowing.
  bool wait(std::uint64_t seen, std::chrono::milliseconds timeout);
  bool wait(std::uint64_t seen, std::chrono::nanoseconds timeout);
  std::uint64_t current() const;

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::uint64_t generation_ = 0;
};

using ChangeNotifierPtr = std::shared_ptr<ChangeNotifier>;

// now + timeout, clamped to the clock's maximum instead of overflowing.
std::chrono::steady_clock::time_point saturating_deadline(std::chrono::nanoseconds timeout);
std::chrono::steady_clock::time_point saturating_deadline_ms(std::uint64_t timeout_ms);

}  // namespace quillet
