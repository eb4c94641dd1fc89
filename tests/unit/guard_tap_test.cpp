// Installing the event tap: refused without the permission, one tap however often it is asked
// for, listening to exactly the filter's event types in every common run-loop mode.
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

TEST(GuardTap, RefusedWithoutAccessibilityAndInstalledOnceGranted) {
  SimWorld world;
  world.debugOn();
  EXPECT_FALSE(world.guard.install());
  EXPECT_EQ(world.guard.tap(), nullptr);
  EXPECT_EQ(world.desktop.events().tapCount(), 0u);

  world.keyboard().key();
  world.trackpad().click(Button::left);
  EXPECT_EQ(world.takeLines(), (Lines{"keydown -> passed", "keyup -> passed", "down left -> passed",
                                      "up left -> passed"}));
  EXPECT_FALSE(std::filesystem::exists(world.logPath()));  // the filter saw nothing

  world.desktop.accessibility().grant();
  EXPECT_TRUE(world.guard.install());
  EXPECT_NE(world.guard.tap(), nullptr);
}

TEST(GuardTap, RefusedWhileTheSystemRefusesTapsEvenWithThePermission) {
  SimWorld world(SimWorld::trusted());
  world.desktop.events().setTapRefuse(true);
  EXPECT_FALSE(world.guard.install());
  EXPECT_EQ(world.guard.tap(), nullptr);
  world.desktop.events().setTapRefuse(false);
  EXPECT_TRUE(world.guard.install());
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
