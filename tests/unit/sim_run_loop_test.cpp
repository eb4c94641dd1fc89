/*
 * Drives a simulated run loop against a virtual clock and checks which timers, blocks and
 * descriptor callbacks run, in what order and at what uptime. The tests queue work on the loop,
 * let time pass with advance or run only what is due with runDue, then compare the log that the
 * fixture's recording callbacks filled. Timers also depend on the loop's current mode, so some
 * tests switch modes before time moves. Expected times are exact nanosecond offsets from the
 * clock's starting uptime.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/sim/clock.h"
#include "platform/sim/run_loop.h"

namespace touchmute::sim {
namespace {

// Uptime counts nanoseconds, so 250 * ms is 250,000,000.
constexpr std::uint64_t ms = 1'000'000;
constexpr std::uint64_t start = SimClock::virtualUptimeStart;

class RunLoopTest : public ::testing::Test {
 protected:
  // Records the name of each item as it runs, with the uptime the clock reads then.
  std::function<void()> note(std::string name) {
    // The clock is read when the block runs, not when note is called, so the log shows the run
    // time rather than the scheduling time.
    return [this, name = std::move(name)] { ran.emplace_back(name, clock.uptimeNanos()); };
  }
  std::function<void(TimerId)> noteTimer(std::string name) {
    return [this, name = std::move(name)](TimerId) { ran.emplace_back(name, clock.uptimeNanos()); };
  }

  // Must stay declared before the loop, which is built from it: members are initialised in
  // declaration order.
  SimClock clock{true};
  SimRunLoop loop{clock};
  std::vector<std::pair<std::string, std::uint64_t>> ran;
};

using Runs = std::vector<std::pair<std::string, std::uint64_t>>;

TEST_F(RunLoopTest, RunsByDueTimeThenSchedulingOrderWithTheClockAtEachDueTime) {
  loop.scheduleTimer(0.2, false, noteTimer("timer 200"));
  loop.scheduleTimer(0.1, false, noteTimer("timer 100 first"));
  loop.asyncAfter(0.1, note("block 100"));
  loop.scheduleTimer(0.1, false, noteTimer("timer 100 second"));
  loop.async(note("block now"));
  loop.scheduleTimer(0.3, false, noteTimer("timer 300"));

  loop.advance(250 * ms);

  // Items due together run in the order they were scheduled, with timers and blocks sharing one
  // order. The timer due at 300 ms lies past the 250 ms advance and stays as the one pending item.
  EXPECT_EQ(ran, (Runs{{"block now", start},
                       {"timer 100 first", start + 100 * ms},
                       {"block 100", start + 100 * ms},
                       {"timer 100 second", start + 100 * ms},
                       {"timer 200", start + 200 * ms}}));
  EXPECT_EQ(clock.uptimeNanos(), start + 250 * ms);
  // Wall time moves in step with uptime, so the 250 ms show as .25 of a second.
  EXPECT_DOUBLE_EQ(clock.secondsSince1970(), 1700000000.25);
  EXPECT_EQ(loop.pendingCount(), 1u);
}

TEST_F(RunLoopTest, WorkQueuedByAnItemRunsInTheSameWaitAtItsOwnDueTime) {
  loop.scheduleTimer(0.1, false, [&](TimerId) {
    // The delay counts from the running timer's due time: 100 ms plus 50 ms gives 150 ms, still
    // inside the 200 ms advance.
    loop.asyncAfter(0.05, note("follow-up"));
    loop.async(note("at once"));
  });
  loop.advance(200 * ms);
  EXPECT_EQ(ran, (Runs{{"at once", start + 100 * ms}, {"follow-up", start + 150 * ms}}));
}

TEST_F(RunLoopTest, RunDueLetsNoTimePassAndRunsWhatIsDueAtOnce) {
  loop.scheduleTimer(0.0, false, noteTimer("zero"));
  loop.scheduleTimer(-1.0, false, noteTimer("negative"));
  // Even one nanosecond ahead is not yet due, while a negative delay counts as zero.
  loop.scheduleTimer(0.000000001, false, noteTimer("one nanosecond"));
  loop.runDue();
  EXPECT_EQ(ran, (Runs{{"zero", start}, {"negative", start}}));
  EXPECT_EQ(clock.uptimeNanos(), start);
}

TEST_F(RunLoopTest, IntervalsRoundToTheNearestNanosecond) {
  EXPECT_EQ(nanosFromSeconds(0.1), 100 * ms);
  // 1.4 and 1.6 fall on either side of a half, so neither truncating nor rounding up would pass
  // both checks.
  EXPECT_EQ(nanosFromSeconds(1.4e-9), 1u);
  EXPECT_EQ(nanosFromSeconds(1.6e-9), 2u);
  EXPECT_EQ(nanosFromSeconds(0.0), 0u);
  EXPECT_EQ(nanosFromSeconds(-2.0), 0u);
}

TEST_F(RunLoopTest, TimersFireOnlyInTheirModesWhileBlocksRunInEvery) {
  loop.scheduleTimer(0.1, false, noteTimer("default"));
  loop.scheduleTimerInModes(0.1, false, noteTimer("tracking"), run_loop_modes::eventTrackingOnly);
  loop.scheduleTimerInModes(0.1, false, noteTimer("common"), run_loop_modes::common);
  loop.asyncAfter(0.1, note("block"));

  loop.enterMode(RunLoopMode::eventTracking);
  loop.advance(200 * ms);
  EXPECT_EQ(ran, (Runs{{"tracking", start + 100 * ms},
                       {"common", start + 100 * ms},
                       {"block", start + 100 * ms}}));

  // Back in the default mode, the overdue timer fires at once; the clock does not go back.
  ran.clear();
  loop.enterMode(RunLoopMode::defaultMode);
  loop.runDue();
  // Due at 100 ms but held back by the mode, so it is logged at the 200 ms the clock has reached.
  EXPECT_EQ(ran, (Runs{{"default", start + 200 * ms}}));
}

TEST_F(RunLoopTest, OverdueTimersFireInDueOrderWhenTheDefaultModeReturns) {
  loop.scheduleTimer(0.3, false, noteTimer("late"));
  loop.scheduleTimer(0.1, false, noteTimer("early"));
  loop.enterMode(RunLoopMode::eventTracking);
  loop.advance(500 * ms);
  EXPECT_TRUE(ran.empty());
  loop.enterMode(RunLoopMode::defaultMode);
  loop.runDue();
  // Both run at 500 ms, sorted by their original due times and not by the order they were
  // scheduled.
  EXPECT_EQ(ran, (Runs{{"early", start + 500 * ms}, {"late", start + 500 * ms}}));
}

TEST_F(RunLoopTest, AnOverdueRepeatingTimerFiresOnceThenKeepsItsSchedule) {
  loop.scheduleTimer(1.0, true, noteTimer("tick"));
  loop.enterMode(RunLoopMode::eventTracking);
  // The ticks due at 1, 2 and 3 s all pass in the wrong mode. They collapse into one firing at 3.5
  // s, and the next advance, to 5.1 s, covers the regular ticks at 4 and 5 s.
  loop.advance(3500 * ms);
  loop.enterMode(RunLoopMode::defaultMode);
  loop.advance(1600 * ms);
  EXPECT_EQ(ran, (Runs{{"tick", start + 3500 * ms},
                       {"tick", start + 4000 * ms},
                       {"tick", start + 5000 * ms}}));
}

TEST_F(RunLoopTest, InvalidatedTimersNeverFire) {
  const TimerId cancelled = loop.scheduleTimer(0.1, false, noteTimer("cancelled"));
  loop.invalidate(cancelled);
  EXPECT_FALSE(loop.isTimerValid(cancelled));

  // A repeating timer that stops itself from its own action.
  int ticks = 0;
  loop.scheduleTimer(0.1, true, [&](TimerId self) {
    // Stopping from inside the action must also prevent the next repeat, so nothing is left
    // pending after the second tick.
    if (++ticks == 2) loop.invalidate(self);
  });
  loop.advance(1000 * ms);
  EXPECT_EQ(ticks, 2);
  EXPECT_TRUE(ran.empty());
  EXPECT_EQ(loop.pendingCount(), 0u);
}

TEST_F(RunLoopTest, ASpentIdDoesNotCancelTheTimerThatReusedItsSlot) {
  const TimerId spent = loop.scheduleTimer(0.0, false, noteTimer("first"));
  loop.runDue();
  const TimerId reused = loop.scheduleTimer(0.1, false, noteTimer("second"));
  loop.invalidate(spent);
  // Zero and the largest possible id must leave the live timer alone too.
  loop.invalidate(0);
  loop.invalidate(~TimerId{0});
  EXPECT_TRUE(loop.isTimerValid(reused));
  loop.advance(100 * ms);
  EXPECT_EQ(ran.size(), 2u);
}

TEST_F(RunLoopTest, RescheduledTimersKeepOnlyTheLatest) {
  // The freeze's pattern: every key press replaces the pending timer.
  TimerId thaw = 0;
  for (int press = 0; press < 1000; ++press) {
    // The first round passes 0, the id of no timer. Later rounds cancel a timer only 1 ms old,
    // long before its 500 ms are up.
    loop.invalidate(thaw);
    thaw = loop.scheduleTimer(0.5, false, noteTimer("thaw"));
    loop.advance(1 * ms);
  }
  EXPECT_EQ(loop.pendingCount(), 1u);
  loop.advance(1000 * ms);
  // The last press comes after 999 advances of 1 ms, so its timer fires at 999 + 500 = 1499 ms.
  EXPECT_EQ(ran, (Runs{{"thaw", start + 999 * ms + 500 * ms}}));
}

TEST_F(RunLoopTest, ReadableDescriptorsRunTheirCallbackWhenTheLoopTurns) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  int calls = 0;
  const SourceId source = loop.addDescriptorSource(fds[0], [&] {
    char byte;
    // Empties the pipe until a read fails; the descriptor is made non-blocking below, as otherwise
    // the last read would hang.
    while (::read(fds[0], &byte, 1) == 1) {
    }
    ++calls;
  });
  ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
  loop.runDue();
  EXPECT_EQ(calls, 0);
  ASSERT_EQ(::write(fds[1], "x", 1), 1);
  loop.runDue();
  EXPECT_EQ(calls, 1);
  loop.removeDescriptorSource(source);
  // This byte stays unread, so only the removal keeps the callback from running.
  ASSERT_EQ(::write(fds[1], "x", 1), 1);
  loop.runDue();
  EXPECT_EQ(calls, 1);
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST_F(RunLoopTest, WaitUntilReadableReturnsForTheWatchedDescriptorOrAnInterrupt) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // The queued block must run during the wait even though the pipe is already readable.
  loop.async(note("queued"));
  ASSERT_EQ(::write(fds[1], "x", 1), 1);
  EXPECT_EQ(loop.waitUntilReadable(fds[0]), SimRunLoop::WaitResult::readable);
  EXPECT_EQ(ran.size(), 1u);
  // The byte was never read, so the pipe is still readable; an interrupt made before the wait is
  // remembered and wins over it.
  loop.interrupt();
  EXPECT_EQ(loop.waitUntilReadable(fds[0]), SimRunLoop::WaitResult::interrupted);
  ::close(fds[0]);
  ::close(fds[1]);
}

}  // namespace
}  // namespace touchmute::sim
