// The poll loop every wait shares, the tools' waits and the engines' own.
//
// `poll_tab` runs an attempt, and after each one that is not yet done blocks
// on the tab's change notifier until the tab changes or 50 ms pass (never
// past the deadline), then attempts again. It never sleeps blindly and never
// overflows its deadline; it ends at once with the engine's
// `connection_error` when there is one, since an engine that lost its browser
// can satisfy no attempt, and with the host's interruption when there is one
// (engine/interrupt.h). Runs on the caller's thread and holds no lock
// between attempts (the engine's change waits take none across the wait).
#pragma once

#include <chrono>
#include <functional>

#include "engine/engine.h"
#include "engine/error.h"

namespace quillet {

enum class PollStep {
  Done,    // the condition holds: the loop ends
  NotYet,  // wait for a change of the tab (at most 50 ms), then attempt again
  Again,   // attempt again at once (the attempt waited itself, or changed its way of looking)
};

using PollAttempt = std::function<Result<PollStep>()>;

// True once an attempt answers Done; false when the deadline passed first (at
// least one attempt always runs; each caller words its own time-out). An
// attempt's error is returned unchanged.
Result<bool> poll_tab(Engine& engine, TabId tab, std::chrono::steady_clock::time_point deadline,
                      const PollAttempt& attempt);

}  // namespace quillet
