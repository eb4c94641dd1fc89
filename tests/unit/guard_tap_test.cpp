// Installing the event tap: at the HID level, or at the session level where the system refuses
// the HID level; refused without the permission, one tap however often it is asked for,
// listening to exactly the filter's event types in every common run-loop mode.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/unit/desktop_fixture.h"

namespace touchmute::testing {
namespace {

using sim::Button;
using Lines = std::vector<std::string>;

sim::SimDesktop::Options refusingHidLevel(sim::SimDesktop::Options options) {
  options.tapRefuseHid = true;
  return options;
}

// Without the permission no tap is made at either level; once it is granted, the tap goes
// where the system allows it.
TEST(GuardTap, RefusedWithoutAccessibilityAndInstalledOnceGranted) {
  struct Case {
    const char* name;
    bool refuseHid;
    std::uint32_t location;
  };
  const Case cases[] = {{"HID level allowed", false, hidEventTap},
                        {"HID level refused", true, sessionEventTap}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::SimDesktop::Options options;
    options.tapRefuseHid = c.refuseHid;
    SimWorld world(options);
    world.debugOn();
    EXPECT_FALSE(world.guard.install());
    EXPECT_EQ(world.guard.tap(), nullptr);
    EXPECT_EQ(world.desktop.events().tapCount(), 0u);

    world.keyboard().key();
    world.trackpad().click(Button::left);
    EXPECT_EQ(world.takeLines(), (Lines{"keydown -> passed", "keyup -> passed",
                                        "down left -> passed", "up left -> passed"}));
    EXPECT_FALSE(std::filesystem::exists(world.logPath()));  // the filter saw nothing

    world.desktop.accessibility().grant();
    EXPECT_TRUE(world.guard.install());
    ASSERT_NE(world.guard.tap(), nullptr);
    EXPECT_EQ(world.desktop.events().tapLocation(world.guard.tap()), c.location);
    EXPECT_EQ(world.desktop.events().tapCount(), 1u);
  }
}

// `tap refuse on` refuses both levels, whether or not the HID level is refused on its own.
TEST(GuardTap, RefusedAtBothLevelsWhileTheSystemRefusesTapsEvenWithThePermission) {
  for (const bool refuseHid : {false, true}) {
    SCOPED_TRACE(refuseHid ? "HID level refused too" : "HID level allowed");
    SimWorld world(SimWorld::trusted());
    world.desktop.events().setTapRefuseHid(refuseHid);
    world.desktop.events().setTapRefuse(true);
    world.debugOn();
    EXPECT_FALSE(world.guard.install());
    EXPECT_EQ(world.guard.tap(), nullptr);
    EXPECT_EQ(world.desktop.events().tapCount(), 0u);
    EXPECT_FALSE(std::filesystem::exists(world.logPath()));
    world.desktop.events().setTapRefuse(false);  // ends the HID-level refusal too
    EXPECT_TRUE(world.guard.install());
    EXPECT_EQ(world.desktop.events().tapLocation(world.guard.tap()), hidEventTap);
  }
}

// The level that holds the tap is logged once, when it is created; the guard works the same at
// either level: clicks in the typing window dropped, the freeze holding moves, the same
// self-test report.
TEST(GuardTap, AtTheHidLevelUnlessTheSystemRefusesItThenAtTheSessionLevel) {
  struct Case {
    const char* name;
    sim::SimDesktop::Options options;
    std::uint32_t location;
    const char* logLine;
  };
  const Case cases[] = {
      {"HID level allowed", SimWorld::trusted(), hidEventTap, "tap at hid"},
      {"HID level refused", refusingHidLevel(SimWorld::trusted()), sessionEventTap,
       "tap at session"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimWorld world(c.options);
    world.debugOn();
    EXPECT_TRUE(world.guard.install());
    EXPECT_TRUE(world.guard.install());
    ASSERT_NE(world.guard.tap(), nullptr);
    EXPECT_EQ(world.desktop.events().tapLocation(world.guard.tap()), c.location);
    EXPECT_EQ(world.desktop.events().tapCount(), 1u);
    EXPECT_EQ(world.logMessages(), Lines{c.logLine});
    world.debugOff();

    runSelfTest();
    world.waitMs(250);
    EXPECT_EQ(SimWorld::readFile(world.reportPath()),
              "start=(720.0, 450.0) after=(720.0, 450.0) held=1 trusted=true\n");
    world.waitMs(1'000);
    world.takeLines();

    world.keyboard().key();
    world.mouse().click(Button::left);
    world.mouse().move(30.0, 5.0);
    world.waitMs(0);
    EXPECT_EQ(world.takeLines(),
              (Lines{"keydown -> passed", "keyup -> passed", "down left -> dropped",
                     "up left -> dropped", "move -> dropped"}));
    EXPECT_EQ(world.guard.blockedCount(), 1);
    EXPECT_EQ(world.guard.movesFrozen(), 2);
    EXPECT_EQ(world.desktop.screen().cursor().x, 720.0);
    EXPECT_EQ(world.desktop.screen().cursor().y, 450.0);
  }
}

TEST(GuardTap, AtMostOneTapHoweverOftenInstallSucceeds) {
  SimWorld world(SimWorld::trusted());
  world.guard.setBlockCursor(false);
  EXPECT_TRUE(world.guard.install());
  EventTap* const first = world.guard.tap();
  EXPECT_TRUE(world.guard.install());
  EXPECT_TRUE(world.guard.install());
  EXPECT_EQ(world.desktop.events().tapCount(), 1u);
  EXPECT_EQ(world.guard.tap(), first);

  world.debugOn();
  world.keyboard().key();
  EXPECT_EQ(world.logMessages(), (Lines{"key"}));  // each event is decided once
}

TEST(GuardTap, ListensToExactlyTheFiltersTypesAndNeverToKeyUps) {
  EventMask expected = 0;
  for (const int type : {1, 2, 3, 4, 5, 6, 7, 10, 18, 19, 20, 22, 25, 26, 27, 29, 30, 31, 32, 34}) {
    expected |= EventMask{1} << type;
  }
  EXPECT_EQ(Guard::tapEventMask(), expected);
}

TEST(GuardTap, EventsReachTheFilterWhileAMenuIsTracked) {
  SimWorld world(SimWorld::trusted());
  world.guard.setBlockCursor(false);
  world.install();
  world.debugOn();
  world.desktop.loop().enterMode(sim::RunLoopMode::eventTracking);

  world.keyboard().key();
  world.trackpad().move(1.0, 0.0);
  world.trackpad().down(Button::left);
  world.trackpad().drag(Button::left, 1.0, 0.0);
  world.trackpad().up(Button::left);
  world.trackpad().scroll(-1.0);
  world.trackpad().gesture(sim::GestureKind::magnify);

  EXPECT_EQ(world.takeLines(),
            (Lines{"keydown -> passed", "keyup -> passed", "move -> passed", "down left -> dropped",
                   "drag left -> dropped", "up left -> dropped", "scroll -> dropped",
                   "gesture magnify -> dropped"}));
  EXPECT_EQ(world.logMessages(),
            (Lines{"key", "ev type=5 loc=(721.0, 450.0) inWin=true frozen=false",
                   "ev type=30 loc=(721.0, 450.0) inWin=true frozen=false"}));
}

TEST(GuardTap, DisabledTapIsEnabledAgainByEitherNotificationAndNothingElseChanges) {
  for (const auto reason : {sim::TapDisabledReason::timeout, sim::TapDisabledReason::userInput}) {
    SimWorld world(SimWorld::trusted());
    world.guard.setBlockCursor(false);
    world.install();
    world.debugOn();
    world.keyboard().key();
    const std::uint64_t lastKey = world.guard.lastKey();
    world.waitMs(100);

    world.desktop.events().disableTaps(reason);
    world.keyboard().key();  // unseen: the window is not renewed
    world.trackpad().click(Button::left);
    world.waitMs(0);
    EXPECT_EQ(world.guard.lastKey(), lastKey);
    EXPECT_EQ(world.guard.blockedCount(), 0);
    EXPECT_EQ(world.logMessages(), (Lines{"key"}));

    world.takeLines();
    world.trackpad().click(Button::left);
    EXPECT_EQ(world.takeLines(), (Lines{"down left -> dropped", "up left -> dropped"}));
  }
}

}  // namespace
}  // namespace touchmute::testing
