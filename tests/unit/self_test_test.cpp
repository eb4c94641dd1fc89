// The SIGUSR1 self-test: a key press posted at once, a move 0.1 s later, and 0.15 s after that a
// one-line report of where the cursor went, written into the test's own directory.
#include <csignal>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/unit/desktop_fixture.h"

namespace touchmute::testing {
namespace {

using Lines = std::vector<std::string>;

// These cases run the self-test on a simulated desktop whose clock moves only as waitMs asks, then
// compare the logged lines and the report file with exact text. A run posts a key press at once, a
// move 150 points to the right at 100 ms, and the report at 250 ms, so waits are chosen to land on
// or between those steps. A world must be trusted and installed before the run for the guard to
// react to the keys. takeLines hands over the lines logged since it was last called, so each check
// sees only its own stretch of the run.
std::string report(const SimWorld& world) {
  return SimWorld::readFile(world.reportPath());
}

// One whole run: the handler, then the two delayed steps.
void runAndWait(SimWorld& world) {
  runSelfTest();
  // 100 ms to the move plus 150 ms to the report: the shortest wait after which the report is
  // there.
  world.waitMs(250);
}

TEST(SelfTest, ReportsWhereTheCursorWentWhileTheGuardReacted) {
  struct Case {
    const char* name;
    // Whether the guard holds the cursor after a key press, which decides between a dropped and a
    // passed move.
    bool blockCursor;
    Point cursor;
    const char* move;
    const char* report;
  };
  // A passed move adds 150 to x: 720.0 becomes 870.0, and -1000.5 becomes -850.5, with y
  // unchanged. A dropped one leaves after equal to start and raises held to 1. Negative x lies on
  // the display to the left.
  const Case cases[] = {
      {"frozen",
       true,
       {720.0, 450.0},
       "posted move -> dropped",
       "start=(720.0, 450.0) after=(720.0, 450.0) held=1 trusted=true\n"},
      {"not frozen",
       false,
       {720.0, 450.0},
       "posted move -> passed",
       "start=(720.0, 450.0) after=(870.0, 450.0) held=0 trusted=true\n"},
      {"frozen on the left display",
       true,
       {-1280.0, 200.0},
       "posted move -> dropped",
       "start=(-1280.0, 200.0) after=(-1280.0, 200.0) held=1 trusted=true\n"},
      {"not frozen on the left display",
       false,
       {-1000.5, 0.25},
       "posted move -> passed",
       "start=(-1000.5, 0.25) after=(-850.5, 0.25) held=0 trusted=true\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimWorld world(SimWorld::trusted());
    world.install();
    world.guard.setBlockCursor(c.blockCursor);
    // The cursor is placed before the run because the move's target is worked out from where it
    // stands.
    world.desktop.events().warpCursor(c.cursor);
    runSelfTest();
    world.waitMs(250);
    EXPECT_EQ(world.takeLines(),
              (Lines{"posted keydown -> passed", "posted keyup -> passed", c.move}));
    EXPECT_EQ(SimWorld::readFile(world.reportPath()), c.report);
    // Every event and the source were let go.
    world.waitMs(1'000);
    EXPECT_EQ(world.desktop.events().liveEvents(), 0u);
    EXPECT_EQ(world.desktop.events().liveSources(), 0u);
  }
}

TEST(SelfTest, KeysAtOnceTheMoveAfterATenthTheReportAfterAnotherFifteenHundredths) {
  SimWorld world(SimWorld::trusted());
  world.install();
  runSelfTest();
  EXPECT_EQ(world.takeLines(), (Lines{"posted keydown -> passed", "posted keyup -> passed"}));
  // The waits stop 1 ms short of each step and then cross it: 99 + 1 reaches the move at 100 ms,
  // and 149 + 1 the report at 250 ms. A step that came early or late by a millisecond would fail.
  world.waitMs(99);
  EXPECT_EQ(world.takeLines(), Lines{});
  world.waitMs(1);
  EXPECT_EQ(world.takeLines(), Lines{"posted move -> dropped"});
  world.waitMs(149);
  // An empty string here means that no report has been written yet.
  EXPECT_EQ(report(world), "");
  world.waitMs(1);
  EXPECT_NE(report(world), "");
}

TEST(SelfTest, ASecondRunReplacesTheFirstReport) {
  SimWorld world(SimWorld::trusted());
  world.install();
  runAndWait(world);
  EXPECT_EQ(report(world), "start=(720.0, 450.0) after=(720.0, 450.0) held=1 trusted=true\n");
  world.waitMs(1'000);
  world.desktop.events().warpCursor({100.5, 20.0});
  runAndWait(world);
  // The file holds only the second line, so it was replaced and not appended to. held is 2 because
  // the count carries over between runs in the same world: one dropped move from each.
  EXPECT_EQ(report(world), "start=(100.5, 20.0) after=(100.5, 20.0) held=2 trusted=true\n");
}

TEST(SelfTest, WithoutAccessibilityThePostedEventsAreDiscarded) {
  // Neither trusted nor installed, so the keys and the move reach nobody: the cursor stays put and
  // held stays 0.
  SimWorld world;
  runSelfTest();
  world.waitMs(250);
  EXPECT_EQ(world.takeLines(), (Lines{"posted keydown -> discarded", "posted keyup -> discarded",
                                      "posted move -> discarded"}));
  EXPECT_EQ(SimWorld::readFile(world.reportPath()),
            "start=(720.0, 450.0) after=(720.0, 450.0) held=0 trusted=false\n");
}

// The trust and the cursor are read when the report is written, not when the test began.
TEST(SelfTest, TheReportReadsTrustAndCursorAtTheEnd) {
  struct Case {
    const char* name;
    // Runs ahead of the self-test, so it affects the starting position and the move.
    std::function<void(sim::SimDesktop&)> before;
    // Runs at 120 ms, after the move at 100 ms and before the report at 250 ms, so only the report
    // can notice it.
    std::function<void(sim::SimDesktop&)> between;
    const char* report;
  };
  const auto nothing = [](sim::SimDesktop&) {};
  const auto unreadable = [](sim::SimDesktop& d) { d.events().setCursorReadable(false); };
  // An unreadable position is written as (0.0, 0.0). In the first and last cases the move was
  // already dropped at 100 ms, so held is 1; with the cursor never readable no move is posted, so
  // held is 0.
  const Case cases[] = {
      {"revoked before the report", nothing, [](sim::SimDesktop& d) { d.accessibility().revoke(); },
       "start=(720.0, 450.0) after=(720.0, 450.0) held=1 trusted=false\n"},
      {"cursor never readable", unreadable, nothing,
       "start=(0.0, 0.0) after=(0.0, 0.0) held=0 trusted=true\n"},
      {"cursor unreadable at the end", nothing, unreadable,
       "start=(720.0, 450.0) after=(0.0, 0.0) held=1 trusted=true\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimWorld world(SimWorld::trusted());
    world.install();
    c.before(world.desktop);
    runSelfTest();
    world.waitMs(120);
    c.between(world.desktop);
    world.waitMs(130);
    EXPECT_EQ(SimWorld::readFile(world.reportPath()), c.report);
  }
}

// A move placed from a stand-in origin would send the user's cursor to (150, 0).
TEST(SelfTest, AnUnreadableCursorPostsNoMoveAndLeavesTheCursorWhereItIs) {
  SimWorld world(SimWorld::trusted());
  world.install();
  world.desktop.events().setCursorReadable(false);
  runSelfTest();
  world.waitMs(250);
  // No third line at all: the move was never posted, which differs from one posted and dropped.
  EXPECT_EQ(world.takeLines(), (Lines{"posted keydown -> passed", "posted keyup -> passed"}));
  // Read from the simulated screen itself, since the event system has been told not to give the
  // position.
  EXPECT_EQ(world.desktop.screen().cursor().x, 720.0);
  EXPECT_EQ(world.desktop.screen().cursor().y, 450.0);
  EXPECT_EQ(report(world), "start=(0.0, 0.0) after=(0.0, 0.0) held=0 trusted=true\n");
  EXPECT_EQ(world.desktop.events().liveEvents(), 0u);
  EXPECT_EQ(world.desktop.events().liveSources(), 0u);
}

// Armed as the process entry arms it: a real signal never runs the test in signal context, and
// a burst runs it once.
TEST(SelfTest, ARealSignalRunsItOncePerBurstAndTheProcessGoesOn) {
  SimWorld world(SimWorld::trusted());
  world.install();
  sim::SimSignals& signals = world.desktop.signals();
  // The default action of SIGUSR1 ends the process, so this must come before the first raise.
  signals.ignore(signals.usr1());
  const std::unique_ptr<SignalSource> source = signals.makeSource(signals.usr1());
  source->setEventHandler([] { runSelfTest(); });
  source->resume();

  ASSERT_EQ(std::raise(SIGUSR1), 0);
  ASSERT_EQ(std::raise(SIGUSR1), 0);
  ASSERT_EQ(std::raise(SIGUSR1), 0);
  // Raising only marks the signal as pending; the handler waits for runDue, which then runs it
  // once for all three raises.
  EXPECT_EQ(world.takeLines(), Lines{});
  world.desktop.runDue();
  EXPECT_EQ(world.takeLines(), (Lines{"posted keydown -> passed", "posted keyup -> passed"}));
  world.waitMs(250);
  EXPECT_EQ(world.takeLines(), Lines{"posted move -> dropped"});
  EXPECT_EQ(report(world), "start=(720.0, 450.0) after=(720.0, 450.0) held=1 trusted=true\n");

  // The source stays armed after a burst, so a later signal starts a whole new run and held goes
  // from 1 to 2.
  ASSERT_EQ(std::raise(SIGUSR1), 0);
  world.desktop.runDue();
  world.waitMs(250);
  EXPECT_EQ(world.takeLines(), (Lines{"posted keydown -> passed", "posted keyup -> passed",
                                      "posted move -> dropped"}));
  EXPECT_EQ(report(world), "start=(720.0, 450.0) after=(720.0, 450.0) held=2 trusted=true\n");
}

}  // namespace
}  // namespace touchmute::testing
