// A deadline for the browser commands of one thread.
//
// A wait that must end by a given moment cannot pass that moment down through
// every engine operation it calls (page_text, evaluate, ready_state ...), yet
// each of them may send commands with time-outs of seconds. While a
// `CommandDeadline` is open on a thread, every command that thread sends
// waits no longer than the deadline, and one that would start after it fails
// at once with its time-out, without being sent. Scopes nest: an inner scope
// can only bring the deadline closer. Thread-local, so other threads and
// their commands are untouched.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace quillet {

class CommandDeadline {
 public:
  using Clock = std::chrono::steady_clock;

  explicit CommandDeadline(Clock::time_point deadline);
  ~CommandDeadline();
  CommandDeadline(const CommandDeadline&) = delete;
  CommandDeadline& operator=(const CommandDeadline&) = delete;

  // The deadline in force on this thread, if any.
  static std::optional<Clock::time_point> current();
  // The earlier of `deadline` and the one in force.
  static Clock::time_point bound(Clock::time_point deadline);
  // `timeout_ms` shortened to the time left before the deadline in force
  // (0 once it has passed); unchanged without one.
  static std::uint64_t bound_ms(std::uint64_t timeout_ms);

 private:
  std::optional<Clock::time_point> saved_;
};

}  // namespace quillet
