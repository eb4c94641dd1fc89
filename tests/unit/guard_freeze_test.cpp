// The cursor freeze as the user meets it: typing on the keyboard while the trackpad and the
// mouse keep moving, with time passed on the virtual clock.
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/unit/desktop_fixture.h"
#include "tests/unit/forwarding_events.h"

namespace touchmute::testing {
namespace {

using sim::Button;
using sim::HidDeviceId;
using Lines = std::vector<std::string>;

// Log of the key press that starts a freeze with the cursor at its starting place, (720, 450). The
// lists are compared whole, so the order counts: the key, both trackpad seizures, then the freeze.
// A test whose cursor has moved by then has to spell the lines out itself.
const Lines keyThenFreeze{"key", "seize Built-in Trackpad page=1 rc=0x0",
                          "seize Built-in Trackpad page=13 rc=0x0", "freeze at (720.0, 450.0)"};
// The release line belongs to a freeze that really held the trackpad's two devices. Where the
// seizure was refused, the log shows "thaw" alone.
const Lines thawLines{"release 2", "thaw"};

// The left side is taken by value, so the shared constants stay unchanged when a test builds a
// longer list from them.
Lines operator+(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A trusted desktop with the tap installed and the debug log on.
class FreezeTest : public ::testing::Test {
 protected:
  // The log is switched on after the tap is installed, because installing logs a line of its own.
  // In this order the expected lists can begin with the first key press.
  FreezeTest() : world(SimWorld::trusted()) {
    world.install();
    world.debugOn();
  }

  bool trackpadSeized() {
    sim::SimHidSystem& hid = world.desktop.hid();
    return hid.isSeized(HidDeviceId::trackpadPointer) &&
           hid.isSeized(HidDeviceId::trackpadDigitizer);
  }
  // Stricter than the opposite of trackpadSeized(): a trackpad with one of its two devices still
  // held is neither seized nor idle.
  bool idle() {
    const sim::SimHidSystem& hid = world.desktop.hid();
    return !world.guard.frozenAt() && !hid.isSeized(HidDeviceId::trackpadPointer) &&
           !hid.isSeized(HidDeviceId::trackpadDigitizer);
  }
  Point cursor() { return world.desktop.screen().cursor(); }

  SimWorld world;
};

// Keys come at 0, 100, 200, 300 and 400 ms, so the thaw is due at 900 ms for the 500 ms window and
// at 650 ms for the 250 ms one. The later keys log "key" alone: they push the thaw back without a
// second seizure or freeze line.
TEST(Freeze, SteadyTypingFreezesOnceAndThawsWindowMsAfterTheLastKey) {
  for (const std::int64_t windowMs : {500, 250}) {
    SimWorld typing(SimWorld::trusted());
    typing.guard.setWindowMs(windowMs);
    typing.install();
    typing.debugOn();

    typing.keyboard().key();
    for (int i = 0; i < 4; ++i) {
      typing.waitMs(100);
      typing.keyboard().key();
    }
    // One millisecond short of the window, at 899 or 649 ms, the freeze must still hold. The next
    // millisecond ends it, which pins the boundary exactly.
    typing.waitMs(static_cast<std::uint64_t>(windowMs) - 1);
    ASSERT_TRUE(typing.guard.frozenAt()) << windowMs;
    EXPECT_TRUE(typing.desktop.hid().isSeized(HidDeviceId::trackpadPointer));
    typing.waitMs(1);

    EXPECT_FALSE(typing.guard.frozenAt());
    EXPECT_FALSE(typing.desktop.hid().isSeized(HidDeviceId::trackpadPointer));
    EXPECT_EQ(typing.logMessages(), (keyThenFreeze + Lines{"key", "key", "key", "key"} + thawLines))
        << windowMs;
  }
}

// Seized trackpad input never reaches the tap, so it leaves no "ev" line and adds nothing to
// blockedCount. Mouse moves do reach the tap and are dropped there, which is why the mouse itself
// must stay unseized.
TEST_F(FreezeTest, TrackpadIsCutOffAndMouseMovesAreHeldInPlace) {
  world.keyboard().key();
  world.takeLines();
  world.trackpad().move(5.0, 5.0);
  world.trackpad().click(Button::left);
  world.trackpad().scroll(-1.0);
  world.trackpad().gesture(sim::GestureKind::swipe);
  world.mouse().move(5.0, 5.0);
  // The cursor was put back after the first move, so this one starts from (720, 450) again and
  // reports (717, 452), not (722, 457).
  world.mouse().move(-3.0, 2.0, event_flag::command);  // modifiers play no part for moves

  EXPECT_EQ(world.takeLines(),
            (Lines{"move -> seized", "down left -> seized", "up left -> seized", "scroll -> seized",
                   "gesture swipe -> seized", "move -> dropped", "move -> dropped"}));
  EXPECT_FALSE(world.desktop.hid().isSeized(HidDeviceId::mouse));
  EXPECT_EQ(cursor().x, 720.0);
  EXPECT_EQ(cursor().y, 450.0);
  EXPECT_EQ(world.guard.movesFrozen(), 2);
  EXPECT_EQ(world.guard.blockedCount(), 0);
  EXPECT_EQ(world.logMessages(),
            (keyThenFreeze + Lines{"ev type=5 loc=(725.0, 455.0) inWin=true frozen=true",
                                   "move ev=(725.0, 455.0) before=(720.0, 450.0) frozen=(720.0, "
                                   "450.0) nextLoop=(720.0, 450.0) pid=0",
                                   "ev type=5 loc=(717.0, 452.0) inWin=true frozen=true",
                                   "move ev=(717.0, 452.0) before=(720.0, 450.0) frozen=(720.0, "
                                   "450.0) nextLoop=(720.0, 450.0) pid=0"}));
  EXPECT_EQ(world.desktop.events().liveEvents(), 0u);  // held events are let go after follow-up
}

TEST_F(FreezeTest, SwitchedOffGuardLetsMovesPassAndTheCursorIsPutBackOnceOn) {
  world.keyboard().key();
  world.guard.setEnabled(false);  // the property alone leaves the freeze in force
  // The log still says frozen=true for this move, but no "move" line follows, since a guard that
  // is off neither holds nor counts it. The cursor really goes to 730.
  world.mouse().move(10.0, 0.0);
  EXPECT_EQ(world.lastLine(), "move -> passed");
  EXPECT_EQ(cursor().x, 730.0);
  EXPECT_EQ(world.guard.movesFrozen(), 0);
  ASSERT_TRUE(world.guard.frozenAt());

  world.guard.setEnabled(true);
  // Starting from 730, the move asks for 740. The log shows before=730, and the cursor returns to
  // the place where the freeze began, 720, not to where it stood before this move.
  world.mouse().move(10.0, 0.0);
  EXPECT_EQ(world.lastLine(), "move -> dropped");
  EXPECT_EQ(cursor().x, 720.0);
  EXPECT_EQ(world.guard.movesFrozen(), 1);

  world.guard.setEnabled(false);
  world.waitMs(500);  // the thaw still comes on time
  EXPECT_TRUE(idle());
  EXPECT_EQ(world.logMessages(),
            (keyThenFreeze +
             Lines{"ev type=5 loc=(730.0, 450.0) inWin=true frozen=true",
                   "ev type=5 loc=(740.0, 450.0) inWin=true frozen=true",
                   "move ev=(740.0, 450.0) before=(730.0, 450.0) frozen=(720.0, "
                   "450.0) nextLoop=(720.0, 450.0) pid=0"} +
             thawLines));
}

// Holding a move takes both a freeze in force and an open typing window. An open menu pulls the
// two apart: the thaw cannot run while events are being tracked, yet the window closes by the
// clock at 500 ms.
TEST_F(FreezeTest, OpenMenuDelaysTheThawAndMovesAfterTheWindowPass) {
  world.keyboard().key();
  world.desktop.loop().enterMode(sim::RunLoopMode::eventTracking);
  world.waitMs(600);
  ASSERT_TRUE(world.guard.frozenAt());
  EXPECT_TRUE(trackpadSeized());

  world.takeLines();
  world.mouse().move(10.0, 0.0);     // the window has closed
  world.trackpad().move(10.0, 0.0);  // but the trackpad is still held
  EXPECT_EQ(world.takeLines(), (Lines{"move -> passed", "move -> seized"}));
  EXPECT_EQ(cursor().x, 730.0);
  EXPECT_EQ(world.guard.movesFrozen(), 0);

  world.desktop.loop().enterMode(sim::RunLoopMode::defaultMode);
  // The overdue thaw runs on the first turn of the loop back in the default mode, with no more
  // time passing.
  world.desktop.runDue();
  EXPECT_TRUE(idle());
  EXPECT_EQ(
      world.logMessages(),
      keyThenFreeze + Lines{"ev type=5 loc=(730.0, 450.0) inWin=false frozen=true"} + thawLines);
}

TEST_F(FreezeTest, TurningBlockCursorOffEndsTheFreezeAtOnce) {
  world.keyboard().key();
  world.guard.setBlockCursor(false);
  EXPECT_TRUE(idle());
  EXPECT_EQ(world.desktop.loop().pendingCount(), 0u);  // the thaw timer is gone

  world.waitMs(1000);
  // The key is still seen and still opens the typing window, hence inWin=true with frozen=false in
  // the log. Blocking the cursor affects the freeze, not the window.
  world.keyboard().key();  // no freeze while it is off
  world.mouse().move(10.0, 0.0);
  EXPECT_EQ(world.lastLine(), "move -> passed");
  world.guard.setBlockCursor(true);  // turning it on starts nothing
  EXPECT_TRUE(idle());
  EXPECT_EQ(world.logMessages(),
            (keyThenFreeze + thawLines +
             Lines{"key", "ev type=5 loc=(730.0, 450.0) inWin=true frozen=false"}));
}

// The button went down before the window opened and was passed, so its drags and its release pass
// too, even with the window now open. Dropping them would leave the drag without an end.
TEST_F(FreezeTest, KeyWhileAButtonIsHeldBeginsNoFreeze) {
  world.mouse().down(Button::left);  // a drag in progress
  world.keyboard().key();
  EXPECT_TRUE(idle());
  EXPECT_EQ(world.desktop.loop().pendingCount(), 0u);
  world.takeLines();
  world.trackpad().move(1.0, 0.0);  // a drag: the system holds the mouse's button
  world.mouse().drag(Button::left, 1.0, 0.0);
  world.mouse().up(Button::left);
  EXPECT_EQ(world.takeLines(),
            (Lines{"drag left -> passed", "drag left -> passed", "up left -> passed"}));

  // The two drags moved the cursor by one point each, so this freeze is at (722, 450) and
  // keyThenFreeze does not fit.
  world.keyboard().key();  // the button is up again
  EXPECT_TRUE(trackpadSeized());
  EXPECT_EQ(world.logMessages(),
            ((Lines{"key", "ev type=6 loc=(721.0, 450.0) inWin=true frozen=false",
                    "ev type=6 loc=(722.0, 450.0) inWin=true frozen=false", "key",
                    "seize Built-in Trackpad page=1 rc=0x0",
                    "seize Built-in Trackpad page=13 rc=0x0", "freeze at (722.0, 450.0)"})));
}

// A held button stops a freeze from starting but not from being extended. The second key comes at
// 400 ms, so the thaw moves from 500 to 900 ms.
TEST_F(FreezeTest, FreezeInForceIsExtendedEvenWithAButtonHeld) {
  world.keyboard().key();
  world.waitMs(100);
  world.mouse().down(Button::left);  // swallowed, but the button is down
  world.waitMs(300);
  world.keyboard().key();
  world.waitMs(499);
  EXPECT_TRUE(world.guard.frozenAt());
  world.waitMs(1);
  EXPECT_TRUE(idle());
  // The window has closed, but the matching press was swallowed, so the release is dropped as well
  // and no program sees a release without its press.
  world.mouse().up(Button::left);
  EXPECT_EQ(world.lastLine(), "up left -> dropped");
  EXPECT_EQ(world.logMessages(), (keyThenFreeze + Lines{"key"} + thawLines));
}

// With no position to hold the cursor at, the key starts neither a freeze nor a seizure nor a
// timer. The clicks therefore reach the tap, which drops them because the window is open:
// "dropped" here, not "seized".
TEST_F(FreezeTest, UnreadableCursorBeginsNoFreezeButTheWindowStillOpens) {
  world.desktop.events().setCursorReadable(false);
  world.keyboard().key();
  EXPECT_TRUE(idle());
  EXPECT_EQ(world.desktop.loop().pendingCount(), 0u);
  world.takeLines();
  world.trackpad().click(Button::left);
  EXPECT_EQ(world.takeLines(), (Lines{"down left -> dropped", "up left -> dropped"}));

  world.desktop.events().setCursorReadable(true);
  world.keyboard().key();
  EXPECT_TRUE(trackpadSeized());
  EXPECT_EQ(world.logMessages(), (Lines{"key"} + keyThenFreeze));
}

TEST_F(FreezeTest, WithoutInputMonitoringTheFreezeGoesOnWithoutTheHoldAndTheNextOneTriesAgain) {
  world.desktop.hid().setInputMonitoring(sim::InputMonitoring::denied);
  world.keyboard().key();
  ASSERT_TRUE(world.guard.frozenAt());
  world.takeLines();
  world.trackpad().move(5.0, 0.0);  // not held by the system: the tap holds it
  EXPECT_EQ(world.takeLines(), (Lines{"move -> dropped"}));
  EXPECT_EQ(cursor().x, 720.0);
  world.waitMs(500);
  EXPECT_TRUE(idle());

  // The refusal is not remembered: the next freeze asks for both devices again and gets them.
  world.desktop.hid().setInputMonitoring(sim::InputMonitoring::granted);
  world.keyboard().key();
  EXPECT_TRUE(trackpadSeized());
  const std::string refused = " rc=0xe00002e2";
  EXPECT_EQ(world.logMessages(),
            (Lines{"key", "seize Built-in Trackpad page=1" + refused,
                   "seize Built-in Trackpad page=13" + refused, "freeze at (720.0, 450.0)",
                   "ev type=5 loc=(725.0, 450.0) inWin=true frozen=true",
                   "move ev=(725.0, 450.0) before=(720.0, 450.0) frozen=(720.0, 450.0) "
                   "nextLoop=(720.0, 450.0) pid=0",
                   "thaw"} +
             keyThenFreeze));
}

// Two separate reasons for the same result: a guard that is switched off ignores the key, and a
// guard without a tap never sees it.
TEST_F(FreezeTest, NoFreezeWhileSwitchedOffOrWithoutATap) {
  world.guard.setEnabled(false);
  world.keyboard().key();
  EXPECT_TRUE(idle());

  SimWorld untapped(SimWorld::trusted());
  untapped.keyboard().key();
  EXPECT_FALSE(untapped.guard.frozenAt());
  EXPECT_FALSE(untapped.desktop.hid().isSeized(HidDeviceId::trackpadPointer));
}

TEST(Freeze, WindowTooLongForTheClockFreezesBeyondAnyHorizon) {
  // The ull suffix makes the whole product 64 bits wide; 315,360,000,000 does not fit in 32.
  constexpr std::uint64_t tenYearsMs = 10ull * 365 * 24 * 3600 * 1000;
  // The second value is just large enough to overflow: in nanoseconds it is
  // 18,446,744,073,710,000,000, past 2^64. A product that wrapped round would leave 448,384 ns, a
  // window of under half a millisecond, and the freeze would be long over after ten years.
  for (const std::int64_t windowMs :
       {std::numeric_limits<std::int64_t>::max(), std::int64_t{18'446'744'073'710}}) {
    SimWorld frozen(SimWorld::trusted());
    frozen.guard.setWindowMs(windowMs);
    frozen.install();
    frozen.keyboard().key();
    frozen.waitMs(tenYearsMs);
    EXPECT_TRUE(frozen.guard.frozenAt()) << windowMs;
    frozen.takeLines();
    // The two inputs test different things: the seized move shows that the trackpad is still held,
    // the dropped click that the typing window is still open.
    frozen.trackpad().move(1.0, 0.0);
    frozen.mouse().click(Button::left);
    EXPECT_EQ(frozen.takeLines(),
              (Lines{"move -> seized", "down left -> dropped", "up left -> dropped"}))
        << windowMs;
  }
}

// The key still goes through a whole freeze and thaw, both logged, before key() returns. The
// window never counts as open, so the move after it passes.
TEST_F(FreezeTest, NegativeWindowThawsAtOnce) {
  world.guard.setWindowMs(-1);
  world.keyboard().key();
  EXPECT_TRUE(idle());
  world.mouse().move(1.0, 0.0);
  EXPECT_EQ(world.lastLine(), "move -> passed");
  EXPECT_EQ(
      world.logMessages(),
      keyThenFreeze + thawLines + Lines{"ev type=5 loc=(721.0, 450.0) inWin=false frozen=false"});
}

// Passes every event operation on to the simulated system and counts the warps.
class WarpCounter final : public ForwardingEvents {
 public:
  explicit WarpCounter(sim::SimEventSystem& events) : ForwardingEvents(events) {}

  // Counts both kinds of warp: the one made when the tap answers a move and the one its follow-up
  // may add.
  void warpCursor(Point to) override {
    ++warps;
    ForwardingEvents::warpCursor(to);
  }

  int warps = 0;
};

// A guard over the warp counter, standing in for the shared one, frozen by one key press.
class FollowUpTest : public ::testing::Test {
 protected:
  // Members are built in the order they are declared, and services() uses both world and counter,
  // so those two must stay above guard. The world's own guard is never installed here, so this one
  // alone answers the events.
  FollowUpTest()
      : world(SimWorld::trusted()),
        counter(world.desktop.events()),
        guard(services()),
        standIn(guard) {
    guard.install();
    world.debugOn();
    world.keyboard().key();
  }
  // Everything but the event system comes straight from the simulated platform, so the counter
  // sees the guard's warps while clock, loop and settings stay shared with the world.
  GuardServices services() {
    Platform platform = world.desktop.platform();
    return GuardServices{&counter,          platform.loop, platform.uptime,
                         platform.defaults, platform.hid,  platform.trust};
  }
  // A mouse move the tap answers; its follow-up waits for the next turn of the loop.
  void mouseMoveUnfollowed(double dx, double dy) {
    // The input goes straight to the event system, because the world's own mouse helper also lets
    // the follow-up run before it returns. A test can then change things in between and call
    // runDue() itself.
    sim::HardwareInput input;
    input.type = event_type::mouseMoved;
    const Point at = world.desktop.screen().cursor();
    input.location = {at.x + dx, at.y + dy};
    input.device = HidDeviceId::mouse;
    world.desktop.events().deliver(input);
  }
  std::string lastMessage() {
    const Lines messages = world.logMessages();
    return messages.empty() ? std::string() : messages.back();
  }

  SimWorld world;
  WarpCounter counter;
  Guard guard;
  SharedGuardStandIn standIn;
};

TEST_F(FollowUpTest, NoSecondWarpWhileTheCursorStaysAtFrozenAt) {
  world.mouse().move(5.0, 0.0);
  EXPECT_EQ(counter.warps, 1);
  EXPECT_EQ(lastMessage(),
            "move ev=(725.0, 450.0) before=(720.0, 450.0) frozen=(720.0, 450.0) "
            "nextLoop=(720.0, 450.0) pid=0");
}

TEST_F(FollowUpTest, SecondWarpWhenTheCursorGotAwayBeforeTheFollowUp) {
  mouseMoveUnfollowed(5.0, 0.0);
  EXPECT_EQ(counter.warps, 1);
  // Moves the cursor behind the guard's back. The follow-up logs the stray place as nextLoop,
  // finds that it differs from the frozen one, and warps again.
  world.desktop.screen().moveCursor({100.0, 100.5});
  world.desktop.runDue();
  EXPECT_EQ(counter.warps, 2);
  EXPECT_EQ(world.desktop.screen().cursor().x, 720.0);
  EXPECT_EQ(world.desktop.screen().cursor().y, 450.0);
  EXPECT_EQ(lastMessage(),
            "move ev=(725.0, 450.0) before=(720.0, 450.0) frozen=(720.0, 450.0) "
            "nextLoop=(100.0, 100.5) pid=0");
}

// The frozen place was read at the key press, so it stays known. The follow-up compares it with
// (0, 0) and warps a second time, although the first warp had already put the cursor right.
TEST_F(FollowUpTest, UnreadableCursorStandsInAsTheOrigin) {
  world.desktop.events().setCursorReadable(false);
  world.mouse().move(5.0, 0.0);
  EXPECT_EQ(counter.warps, 2);
  EXPECT_EQ(lastMessage(),
            "move ev=(725.0, 450.0) before=(0.0, 0.0) frozen=(720.0, 450.0) "
            "nextLoop=(0.0, 0.0) pid=0");
}

// The freeze ends while a follow-up is still waiting. It must then neither warp nor log, or it
// would pull back a cursor the user may move again, but the event it held is still let go.
TEST_F(FollowUpTest, FollowUpAfterTheThawDoesNothing) {
  mouseMoveUnfollowed(5.0, 0.0);
  guard.setBlockCursor(false);
  world.desktop.screen().moveCursor({100.0, 100.0});
  world.desktop.runDue();
  EXPECT_EQ(counter.warps, 1);
  EXPECT_EQ(lastMessage(), "thaw");
  EXPECT_EQ(world.desktop.events().liveEvents(), 0u);
}

}  // namespace
}  // namespace touchmute::testing
