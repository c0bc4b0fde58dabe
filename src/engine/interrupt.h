// A host's way to end a wait early, as a Python host's Ctrl-C asks.
//
// While an `InterruptCheck` is open on a thread, the shared poll loop
// (engine/poll.h) asks it, at most once per slice of 50 ms, whether the host
// wants the call to end; once it says so, the wait ends with kind timeout,
// "interrupted by the host". The check runs on the waiting thread, with no
// lock of the kernel's taken on its behalf. Thread-local: other threads and
// their waits are untouched.
#pragma once

#include "engine/error.h"

namespace quillet {

class InterruptCheck {
 public:
  // True when the host wants the call on this thread to end.
  using Asks = bool (*)();

  explicit InterruptCheck(Asks asks);
  ~InterruptCheck();
  InterruptCheck(const InterruptCheck&) = delete;
  InterruptCheck& operator=(const InterruptCheck&) = delete;

  // Whether the check open on this thread said so (asked at most once per
  // 50 ms; false without a check). Once it has, it stays so for the scope.
  static bool interrupted();
  // The error a wait ends with then.
  static EngineError error();

 private:
  Asks saved_;
  bool saved_hit_;
};

}  // namespace quillet
