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
