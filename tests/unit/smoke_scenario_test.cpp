// The road of one event end to end: a key press opens the window, a palm brush on the trackpad
// is swallowed whole, its late release too, and the counter shows it.
#include <gtest/gtest.h>

#include "tests/unit/desktop_fixture.h"

namespace touchmute::testing {
namespace {

using sim::Button;

TEST(Scenario, PalmBrushAfterTypingIsSwallowedWithItsLateRelease) {
  SimWorld world(SimWorld::trusted());
  world.guard.setBlockCursor(false);
  world.install();

  world.keyboard().key();
  world.waitMs(120);
  world.trackpad().down(Button::left);
  world.waitMs(580);
  world.trackpad().up(Button::left);
  world.trackpad().click(Button::left);

  EXPECT_EQ(
      world.takeLines(),
      (std::vector<std::string>{"keydown -> passed", "keyup -> passed", "down left -> dropped",
                                "up left -> dropped", "down left -> passed", "up left -> passed"}));
  EXPECT_EQ(world.guard.blockedCount(), 1);
}

}  // namespace
}  // namespace touchmute::testing

namespace touchmute::testing {
namespace {

// A held move's follow-up still queued when the desktop goes keeps the event alive until then,
// and no longer.
TEST(Scenario, DesktopTornDownWithAHeldMoveStillQueued) {
  SimWorld world(SimWorld::trusted());
  world.install();
  world.keyboard().key();
  world.desktop.events().deliver(
      sim::HardwareInput{event_type::mouseMoved, 0, {700.0, 400.0}, 0, 0, sim::HidDeviceId::mouse});
  EXPECT_EQ(world.lastLine(), "move -> dropped");
  EXPECT_EQ(world.desktop.loop().pendingCount(), 2u);  // the thaw and the follow-up
}

}  // namespace
}  // namespace touchmute::testing
