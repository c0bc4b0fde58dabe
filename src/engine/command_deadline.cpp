/*
 * Keeps one optional deadline per thread; each scope tightens it when built and restores the
 * previous one when destroyed, so scopes must close in reverse order on the thread that opened
 * them.
 */
#include "engine/command_deadline.h"

#include <algorithm>

namespace quillet {
namespace {

thread_local std::optional<CommandDeadline::Clock::time_point> in_force;

}  // namespace

CommandDeadline::CommandDeadline(Clock::time_point deadline) : saved_(in_force) {
  in_force = saved_ ? std::min(*saved_, deadline) : deadline;
}

CommandDeadline::~CommandDeadline() { in_force = saved_; }

std::optional<CommandDeadline::Clock::time_point> CommandDeadline::current() { return in_force; }

CommandDeadline::Clock::time_point CommandDeadline::bound(Clock::time_point deadline) {
  return in_force ? std::min(*in_force, deadline) : deadline;
}

std::uint64_t CommandDeadline::bound_ms(std::uint64_t timeout_ms) {
  if (!in_force) return timeout_ms;
  const auto left = *in_force - Clock::now();
  if (left <= Clock::duration::zero()) return 0;
  // Rounds up, so 0.2 ms left gives 1 and not 0, which means already passed.
  const auto left_ms =
      static_cast<std::uint64_t>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
  return std::min(timeout_ms, left_ms);
}

}  // namespace quillet
