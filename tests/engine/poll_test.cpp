/*
 * Drives poll_tab, the loop that repeats an attempt on a tab until it is done, fails or runs out
 * of time. The fixture scripts the attempt's answers and puts a recording engine in front of the
 * mock, so a test can compare how often the loop attempted with how often, and how long, it asked
 * to wait. The loop answers true for done, false for a passed deadline, and an error otherwise.
 */
#include "engine/poll.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <vector>

#include "engine/forwarding_engine.h"
#include "engines/mock/mock_engine.h"

namespace quillet {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Records every change wait the loop makes and can report a lost browser.
class WatchedEngine : public testing::ForwardingEngine {
 public:
  explicit WatchedEngine(Engine& inner) : ForwardingEngine(inner) {}
  std::pair<std::uint64_t, bool> wait_tab_change(TabId tab, std::uint64_t seen,
                                                 milliseconds timeout) override {
    // Keeps the timeout the loop asked for, not the time the wait really took, then lets the
    // wrapped engine do the real waiting.
    waits.push_back(timeout);
    return ForwardingEngine::wait_tab_change(tab, seen, timeout);
  }
  // Empty means the browser is still there; a test sets lost to make the loop see a broken
  // connection.
  std::optional<EngineError> connection_error() override { return lost; }

  std::vector<milliseconds> waits;
  std::optional<EngineError> lost;
};

class PollTest : public ::testing::Test {
 protected:
  PollTest() : engine(mock) { tab = mock.new_tab("about:blank", {}).value(); }

  // An attempt that answers the given steps in turn, then NotYet.
  PollAttempt steps(std::vector<Result<PollStep>> answers) {
    // The answers are copied into the closure, but the counter lives in the fixture, so tests can
    // read it after the loop ends. The first call takes answers[0] and leaves attempts at 1.
    return [this, answers]() -> Result<PollStep> {
      const std::size_t i = attempts++;
      return i < answers.size() ? answers[i] : Result<PollStep>(PollStep::NotYet);
    };
  }

  // Must stay declared before engine: members are initialised in this order, and engine is built
  // from mock.
  MockEngine mock;
  WatchedEngine engine;
  TabId tab{};
  std::size_t attempts = 0;
};

TEST_F(PollTest, EndsAtTheFirstDoneAndWaitsOnlyAfterNotYet) {
  struct Case {
    std::vector<Result<PollStep>> answers;
    std::size_t attempts;
    std::size_t waits;
  };
  // Only NotYet costs a wait; Again retries at once. In the last case two NotYet answers among
  // four attempts give two waits.
  const Case cases[] = {
      {{PollStep::Done}, 1, 0},
      {{PollStep::NotYet, PollStep::Done}, 2, 1},
      {{PollStep::Again, PollStep::Again, PollStep::Done}, 3, 0},
      {{PollStep::NotYet, PollStep::Again, PollStep::NotYet, PollStep::Done}, 4, 2},
  };
  for (const auto& c : cases) {
    // The counter and the recorded waits belong to the fixture, so they are reset for each case.
    attempts = 0;
    engine.waits.clear();
    auto held = poll_tab(engine, tab, Clock::now() + milliseconds(5000), steps(c.answers));
    ASSERT_TRUE(held.ok());
    EXPECT_TRUE(*held);
    EXPECT_EQ(attempts, c.attempts);
    EXPECT_EQ(engine.waits.size(), c.waits);
  }
}

TEST_F(PollTest, AnAttemptErrorIsAnsweredUnchanged) {
  auto held = poll_tab(engine, tab, Clock::now() + milliseconds(5000),
                       steps({PollStep::NotYet, err(ErrorKind::Dom, "gone")}));
  ASSERT_FALSE(held.ok());
  EXPECT_EQ(held.error().kind, ErrorKind::Dom);
  EXPECT_EQ(held.error().message, "gone");
  EXPECT_EQ(attempts, 2u);
}

TEST_F(PollTest, ALostBrowserEndsTheWaitAtOnce) {
  engine.lost = err(ErrorKind::Navigation, "browser gone");
  auto held = poll_tab(engine, tab, Clock::now() + milliseconds(5000), steps({}));
  ASSERT_FALSE(held.ok());
  EXPECT_EQ(held.error().message, "browser gone");
  // One attempt and no wait show that the connection is looked at after a NotYet and before the
  // loop starts waiting.
  EXPECT_EQ(attempts, 1u);
  EXPECT_TRUE(engine.waits.empty());
}

TEST_F(PollTest, TheDeadlineEndsItInSlicesOfAtMostFiftyMilliseconds) {
  const auto start = Clock::now();
  auto held = poll_tab(engine, tab, start + milliseconds(130), steps({}));
  const auto spent = Clock::now() - start;
  ASSERT_TRUE(held.ok());
  EXPECT_FALSE(*held);
  EXPECT_GE(spent, milliseconds(130));
  // How many slices fit in the 130 ms depends on how long each wait really
  // lasts (on a loaded machine a wait oversleeps); what the loop asks for
  // does not: the cap first, never more after.
  ASSERT_FALSE(engine.waits.empty());
  EXPECT_EQ(engine.waits.front(), milliseconds(50));
  for (auto slice : engine.waits) EXPECT_LE(slice, milliseconds(50));
  // Every wait lies between two attempts, so there is one attempt more than there are waits: three
  // waits would go with four attempts. The last attempt therefore comes after the last wait, and a
  // change during that wait is still noticed.
  EXPECT_EQ(attempts, engine.waits.size() + 1);
}

TEST_F(PollTest, APassedDeadlineStillAttemptsOnce) {
  // Again is tried too, because it skips the wait and must still stop at the deadline instead of
  // looping on.
  for (auto answer : {PollStep::NotYet, PollStep::Again}) {
    attempts = 0;
    auto held = poll_tab(engine, tab, Clock::now() - milliseconds(1), steps({answer}));
    ASSERT_TRUE(held.ok());
    EXPECT_FALSE(*held);
    EXPECT_EQ(attempts, 1u);
  }
}

TEST_F(PollTest, AChangeOfTheTabCutsTheSliceShort) {
  // Every attempt changes the tab, as an action the page reports would.
  const auto start = Clock::now();
  auto held = poll_tab(engine, tab, start + milliseconds(5000), [&]() -> Result<PollStep> {
    if (++attempts == 4) return PollStep::Done;
    // The change happens inside the attempt, before the wait begins. The wait can end early only
    // if the change count handed to it as seen was read before the attempt.
    mock.emit_event(tab, PageEvent::DomChanged{});
    return PollStep::NotYet;
  });
  ASSERT_TRUE(held.ok());
  EXPECT_TRUE(*held);
  EXPECT_LT(Clock::now() - start, milliseconds(140));  // full slices would take 150
}

}  // namespace
}  // namespace quillet
