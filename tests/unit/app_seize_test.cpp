// The application on a desktop that behaves as macOS does where the trackpad's hold depends on
// it: the HID manager opening its devices without exclusivity, matching that ignores
// "Built-In", Input Monitoring decided by each device at its first open, and buttons merged
// across devices.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/unit/desktop_fixture.h"

namespace touchmute::testing {
namespace {

using Lines = std::vector<std::string>;
using sim::Button;
using sim::HidDeviceId;

const std::string seizePointerOk = "seize Built-in Trackpad page=1 rc=0x0";
const std::string seizeDigitizerOk = "seize Built-in Trackpad page=13 rc=0x0";

class LaunchedApp : public ::testing::Test {
 protected:
  explicit LaunchedApp(sim::InputMonitoring access = sim::InputMonitoring::granted)
      : app(options(access)) {
    app.world.debugOn();
    app.launch();
    app.world.takeLines();
  }
  static sim::SimDesktop::Options options(sim::InputMonitoring access) {
    sim::SimDesktop::Options o = SimWorld::trusted();
    o.inputMonitoring = access;
    return o;
  }
  sim::SimHidSystem& hid() { return app.world.desktop.hid(); }

  AppWorld app;
};

TEST_F(LaunchedApp, TheFirstFreezeAfterLaunchHoldsTheTrackpadAndNeverTheMouse) {
  app.world.keyboard().key();
  EXPECT_TRUE(hid().isSeized(HidDeviceId::trackpadPointer));
  EXPECT_TRUE(hid().isSeized(HidDeviceId::trackpadDigitizer));
  EXPECT_FALSE(hid().isOpen(HidDeviceId::mouse));
  app.world.trackpad().move(5.0, 0.0);
  app.world.trackpad().gesture(sim::GestureKind::swipe);
  app.world.mouse().move(5.0, 0.0);  // the freeze drops it; the mouse is never held
  EXPECT_EQ(app.world.takeLines(), (Lines{"keydown -> passed", "keyup -> passed", "move -> seized",
                                          "gesture swipe -> seized", "move -> dropped"}));
  app.world.waitMs(600);
  EXPECT_FALSE(hid().isOpen(HidDeviceId::trackpadPointer));
  EXPECT_EQ(
      app.world.logMessages(),
      (Lines{"tap at hid", "key", seizePointerOk, seizeDigitizerOk, "freeze at (720.0, 450.0)",
             "ev type=5 loc=(725.0, 450.0) inWin=true frozen=true",
             "move ev=(725.0, 450.0) before=(720.0, 450.0) frozen=(720.0, 450.0) "
             "nextLoop=(720.0, 450.0) pid=0",
             "release 2", "thaw"}));
}

class LaunchedUndecided : public LaunchedApp {
 protected:
  LaunchedUndecided() : LaunchedApp(sim::InputMonitoring::undetermined) {}
};

TEST_F(LaunchedUndecided, InputMonitoringGrantedWhileRunningMakesTheNextFreezeHold) {
  app.world.keyboard().key();  // before the user has answered: nothing is opened
  EXPECT_FALSE(hid().isOpen(HidDeviceId::trackpadPointer));
  app.world.waitMs(600);
  hid().setInputMonitoring(sim::InputMonitoring::granted);
  app.world.keyboard().key();
  EXPECT_TRUE(hid().isSeized(HidDeviceId::trackpadPointer));
  EXPECT_TRUE(hid().isSeized(HidDeviceId::trackpadDigitizer));
  const std::string refused = "rc=0xe00002e2";
  EXPECT_EQ(app.world.logMessages(),
            (Lines{"tap at hid", "key", "seize Built-in Trackpad page=1 " + refused,
                   "seize Built-in Trackpad page=13 " + refused, "freeze at (720.0, 450.0)", "thaw",
                   "key", seizePointerOk, seizeDigitizerOk, "freeze at (720.0, 450.0)"}));
  // Only the launch asked; the freeze never prompts.
  EXPECT_EQ(app.world.takeLines(), (Lines{"keydown -> passed", "keyup -> passed",
                                          "keydown -> passed", "keyup -> passed"}));
}

// A palm on the trackpad while the mouse drags: the system merges the two, and whatever the
// guard drops, the applications are never left with a button down.
TEST_F(LaunchedApp, OneButtonHeldOnTwoDevicesNeverLeavesTheApplicationsWithItDown) {
  struct Case {
    const char* name;
    bool keyFirst;
    Lines lines;
  };
  const Case cases[] = {
      {"pressed in the window",
       true,
       {"down left -> dropped", "down left -> merged", "up left -> merged", "up left -> dropped"}},
      {"pressed before typing",
       false,
       {"down left -> passed", "down left -> merged", "up left -> merged", "up left -> passed"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AppWorld fresh(options(sim::InputMonitoring::granted));
    fresh.launch();
    fresh.world.guard.setBlockCursor(false);  // no hold: both devices reach the system
    if (c.keyFirst) fresh.world.keyboard().key();
    fresh.world.mouse().down(Button::left);
    if (!c.keyFirst) fresh.world.keyboard().key();
    fresh.world.trackpad().down(Button::left);
    fresh.world.mouse().up(Button::left);
    fresh.world.trackpad().up(Button::left);
    Lines buttons;
    for (const std::string& line : fresh.world.takeLines()) {
      if (line.starts_with("down ") || line.starts_with("up ")) buttons.push_back(line);
    }
    EXPECT_EQ(buttons, c.lines);
    EXPECT_FALSE(fresh.world.desktop.events().anyPointerButtonDown());
    EXPECT_TRUE(fresh.world.guard.swallowedButtons().empty());
  }
}

// A trackpad press the freeze took hold of counts again once the trackpad is let go: its
// release then makes no event, so a press the applications saw is never left without its release
// either way.
TEST_F(LaunchedApp, APressHeldThroughAFreezeIsReleasedOnce) {
  app.world.trackpad().down(Button::right);
  app.world.keyboard().key();  // a button is down: no freeze
  EXPECT_FALSE(hid().isOpen(HidDeviceId::trackpadPointer));
  app.world.trackpad().up(Button::right);
  app.world.keyboard().key();
  ASSERT_TRUE(hid().isSeized(HidDeviceId::trackpadPointer));
  app.world.trackpad().down(Button::left);  // held while seized
  app.world.waitMs(600);                    // thaw: let go
  app.world.trackpad().up(Button::left);
  EXPECT_EQ(
      app.world.takeLines(),
      (Lines{"down right -> passed", "keydown -> passed", "keyup -> passed", "up right -> passed",
             "keydown -> passed", "keyup -> passed", "down left -> seized", "up left -> merged"}));
  EXPECT_FALSE(app.world.desktop.events().anyPointerButtonDown());
}

}  // namespace
}  // namespace touchmute::testing
