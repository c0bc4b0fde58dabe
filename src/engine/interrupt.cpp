/*
 * Thread-local state holds the callback, its answer and the time of the last question; each check
 * saves the outer callback and answer and its destructor puts them back, so nested checks must
 * close in reverse order.
 */
#include "engine/interrupt.h"

#include <chrono>

namespace quillet {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kAskEvery = std::chrono::milliseconds(50);

thread_local InterruptCheck::Asks t_asks = nullptr;
thread_local bool t_hit = false;
thread_local Clock::time_point t_asked{};

}  // namespace

InterruptCheck::InterruptCheck(Asks asks) : saved_(t_asks), saved_hit_(t_hit) {
  t_asks = asks;
  t_hit = false;
  t_asked = Clock::now();
}

InterruptCheck::~InterruptCheck() {
  t_asks = saved_;
  t_hit = saved_hit_;
}

bool InterruptCheck::interrupted() {
  if (t_hit) return true;
  if (t_asks == nullptr) return false;
  const auto now = Clock::now();
  // The clock starts at construction, so 49 ms after opening this still returns false without
  // asking.
  if (now - t_asked < kAskEvery) return false;
  t_asked = now;
  t_hit = t_asks();
  return t_hit;
}

EngineError InterruptCheck::error() {
  return EngineError(ErrorKind::Timeout, "interrupted by the host");
}

}  // namespace quillet
