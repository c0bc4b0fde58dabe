/*
 * Lets threads sleep until a counter moves, without missing a change made just before they sleep.
 * A caller reads `current`, looks at the state it cares about, then passes that number to `wait`;
 * a `bump` in between makes the wait return at once.
 */
#include "engine/change_notifier.h"

#include <limits>

namespace quillet {

using Clock = std::chrono::steady_clock;

Clock::time_point saturating_deadline(std::chrono::nanoseconds timeout) {
  auto now = Clock::now();
  if (timeout.count() <= 0) return now;
  auto room = Clock::time_point::max() - now;
  // Compares with the room left before adding, because the sum itself could overflow.
  if (timeout >= room) return Clock::time_point::max();
  return now + std::chrono::duration_cast<Clock::duration>(timeout);
}

Clock::time_point saturating_deadline_ms(std::uint64_t timeout_ms) {
  constexpr std::uint64_t kMaxMs = static_cast<std::uint64_t>(
      std::numeric_limits<std::chrono::nanoseconds::rep>::max() / 1000000);
  // Beyond 9223372036854 ms a 64-bit nanosecond count would overflow, and still larger values
  // could turn negative in the signed cast below.
  if (timeout_ms >= kMaxMs) return Clock::time_point::max();
  return saturating_deadline(std::chrono::milliseconds(static_cast<std::int64_t>(timeout_ms)));
}

void ChangeNotifier::bump() {
  {
    // The increment needs the lock: otherwise it could fall between a waiter's check and its
    // sleep, and the wake-up would be lost.
    std::lock_guard<std::mutex> lock(mu_);
    ++generation_;
  }
  cv_.notify_all();
}

bool ChangeNotifier::wait(std::uint64_t seen, std::chrono::milliseconds timeout) {
  constexpr auto kMax =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::nanoseconds::max());
  return wait(seen, timeout >= kMax
                        ? std::chrono::nanoseconds::max()
                        : std::chrono::duration_cast<std::chrono::nanoseconds>(timeout));
}

bool ChangeNotifier::wait(std::uint64_t seen, std::chrono::nanoseconds timeout) {
  std::unique_lock<std::mutex> lock(mu_);
  if (generation_ != seen) return true;
  auto deadline = saturating_deadline(timeout);
  // wait_until with time_point::max() can overflow inside libstdc++'s
  // conversion to the system clock; wait without a deadline instead.
  if (deadline == Clock::time_point::max()) {
    cv_.wait(lock, [&] { return generation_ != seen; });
    return true;
  }
  // The predicate absorbs spurious wake-ups and is tested once more at the deadline, so a late
  // bump still answers true.
  return cv_.wait_until(lock, deadline, [&] { return generation_ != seen; });
}

std::uint64_t ChangeNotifier::current() const {
  std::lock_guard<std::mutex> lock(mu_);
  return generation_;
}

}  // namespace quillet
