#include "engine/poll.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "engine/interrupt.h"

namespace quillet {

Result<bool> poll_tab(Engine& engine, TabId tab, std::chrono::steady_clock::time_point deadline,
                      const PollAttempt& attempt) {
  using Clock = std::chrono::steady_clock;
  using std::chrono::milliseconds;
  constexpr milliseconds kSlice(50);
  std::uint64_t seen = engine.tab_change_seq(tab);
  for (;;) {
    Result<PollStep> step = attempt();
    if (!step.ok()) return std::move(step).error();
    if (*step == PollStep::Done) return true;
    // Attempts read engine errors as "not yet"; an engine that lost its
    // browser can never satisfy them, so the wait ends with that loss.
    if (auto lost = engine.connection_error()) return std::move(*lost);
    if (InterruptCheck::interrupted()) return InterruptCheck::error();
    const Clock::time_point now = Clock::now();
    if (now >= deadline) return false;
    if (*step == PollStep::Again) continue;
    // Rounded up, so the last slice ends at the deadline instead of spinning
    // through its final fraction of a millisecond.
    const auto slice =
        std::min<milliseconds>(kSlice, std::chrono::ceil<milliseconds>(deadline - now));
    const std::uint64_t engine_seen = engine.engine_change_seq();
    const auto [current, changed] = engine.wait_tab_change(tab, seen, slice);
    seen = current;
    if (!changed) {
      // An engine answers at once for a tab it does not hold; block on the
      // engine's notifier for the rest of the slice rather than spin.
      const auto waited = Clock::now() - now;
      if (waited < slice)
        engine.wait_engine_change(engine_seen, std::chrono::ceil<milliseconds>(slice - waited));
    }
  }
}

}  // namespace quillet
