// The daemon on devices: which it takes, when it grabs the pad, the clone it makes, and how it
// follows hotplug and stops, all on recordings played in virtual time through its loop.
#include <gtest/gtest.h>

#include "platform/linux/daemon/device_host.h"
#include "tests/linux_daemon/daemon_harness.h"
#include "touchpad/input_codes.h"

namespace touchmute::daemon::testing {
namespace {

using touchpad::InputEvent;
namespace ev = touchpad::ev;

constexpr std::int64_t t0 = 1'000'000'000;
const std::string padNode = "/dev/input/event5";

struct DiscoveryCase {
  const char* what;
  std::vector<DeviceInfo> devices;
  std::string touchpadName;
  std::string expectedPad;  // devnode, empty for none
  std::size_t expectedKeyboards;
};

TEST(DaemonDiscovery, TakesTheBuiltInPadAndEveryKeyboardButItsOwnClone) {
  DeviceInfo clone = touchpadInfo("/dev/input/event20", "SynPS/2 Synaptics TouchPad");
  clone.phys = std::string(clonePhysMarker) + "/isa0060/serio1/input0";
  clone.properties["ID_INPUT_KEYBOARD"] = "1";  // even one udev took for a keyboard
  const DeviceInfo keyd = keyboardInfo("/dev/input/event9", "keyd virtual keyboard");
  const DeviceInfo laptop = keyboardInfo("/dev/input/event3", "AT Translated Set 2 keyboard");
  const DeviceInfo internal = touchpadInfo("/dev/input/event5", "SynPS/2 Synaptics TouchPad");
  const DeviceInfo external = touchpadInfo("/dev/input/event7", "Apple Magic Trackpad", "external");
  const DeviceInfo unsaid = touchpadInfo("/dev/input/event8", "Some Pad", nullptr);

  const std::vector<DiscoveryCase> cases{
      {"internal over external",
       {external, internal, laptop, keyd, clone},
       "",
       internal.devnode,
       2},
      {"an external pad is not the built-in one", {external, laptop}, "", "", 1},
      {"udev saying nothing counts as built in", {unsaid, keyd}, "", unsaid.devnode, 1},
      {"--touchpad names it",
       {internal, external, laptop},
       "Apple Magic Trackpad",
       external.devnode,
       1},
      {"--touchpad names one that is not there", {internal}, "Elan Touchpad", "", 0},
      {"a clone is never a pad or a keyboard", {clone}, "", "", 0},
  };
  for (const DiscoveryCase& c : cases) {
    SCOPED_TRACE(c.what);
    DaemonHarness h(t0);
    for (const DeviceInfo& info : c.devices) {
      FakeDeviceSpec spec = synapticsPad(info.devnode, "leftmove", t0 + 60'000'000);
      spec.info = info;
      h.host.add(spec, false);
    }
    h.start(c.touchpadName);
    EXPECT_EQ(h.daemon->keyboardCount(), c.expectedKeyboards);
    for (const DeviceInfo& info : c.devices) {
      const bool grabbed = h.host.device(info.devnode).grabbed;
      EXPECT_EQ(grabbed, info.devnode == c.expectedPad) << info.devnode;
    }
    EXPECT_EQ(h.logged("waiting for"), c.expectedPad.empty());
  }
}

TEST(DaemonGrab, WaitsForAQuietPadAndMakesTheCloneOnlyThen) {
  DaemonHarness h(t0);
  // Started 100 ms into the click: the finger is down, so the pad is not grabbed yet.
  h.host.add(synapticsPad(padNode, "button-rpress", t0 - 100'000), false);
  h.start();
  EXPECT_FALSE(h.host.device(padNode).grabbed);
  EXPECT_EQ(h.host.clonesMade, 0);
  EXPECT_TRUE(h.logged("grabbed when nothing touches it"));

  // The lift comes at +483 ms; the grab follows the frame that leaves the pad quiet.
  h.runUntil(t0 + 380'000);
  EXPECT_FALSE(h.host.device(padNode).grabbed);
  h.runUntil(t0 + 2'000'000);
  EXPECT_TRUE(h.host.device(padNode).grabbed);
  EXPECT_EQ(h.host.clonesMade, 1);
  // libinput read the whole click from the pad itself: none of it reaches the clone.
  EXPECT_TRUE(h.host.cloneOutput.empty());
}

TEST(DaemonGrab, TheCloneKeepsThePadsIdentityAndCarriesTheMarkerAndUdevFuzz) {
  DaemonHarness h(t0);
  FakeDeviceSpec pad = synapticsPad(padNode, "leftmove", t0 + 1'000'000);
  // libinput's rule moved the pad's fuzz into udev and zeroed it on the device.
  pad.description.axes[touchpad::abs::mtPositionX].fuzz = 0;
  pad.info.properties["LIBINPUT_FUZZ_35"] = "8";
  pad.info.properties["LIBINPUT_FUZZ_3f"] = "4";  // an axis the pad does not have
  h.host.add(pad, false);
  h.start();
  ASSERT_TRUE(h.host.cloneDescription.has_value());
  const touchpad::DeviceDescription& clone = *h.host.cloneDescription;
  EXPECT_EQ(clone.name, pad.description.name);
  EXPECT_EQ(clone.bustype, pad.description.bustype);
  EXPECT_EQ(clone.vendor, pad.description.vendor);
  EXPECT_EQ(clone.product, pad.description.product);
  EXPECT_EQ(clone.properties, pad.description.properties);
  EXPECT_TRUE(clone.has(ev::abs, touchpad::abs::mtToolType));
  EXPECT_EQ(clone.axes[touchpad::abs::mtPositionX].fuzz, 8);
  EXPECT_FALSE(clone.has(ev::abs, 0x3f));
  EXPECT_EQ(h.host.clonePhys, std::string(clonePhysMarker) + "/isa0060/serio1/input0");
}

TEST(DaemonGrab, WritesNothingToTheCloneBeforeUdevHasTakenIt) {
  for (const bool udevAnswers : {true, false}) {
    SCOPED_TRACE(udevAnswers ? "udev reports the clone" : "udev never reports it");
    DaemonHarness h(t0);
    h.host.udevIgnoresClones = !udevAnswers;
    const FakeDeviceSpec pad = synapticsPad(padNode, "leftmove", t0 + 1000);
    h.host.add(pad, false);
    h.start();
    EXPECT_EQ(h.daemon->cloneReady(), udevAnswers);
    h.runUntil(t0 + Daemon::cloneSettleUs - 1);
    if (!udevAnswers) {
      EXPECT_TRUE(h.host.cloneOutput.empty());
    }
    h.runUntil(t0 + 60'000'000);
    EXPECT_TRUE(h.daemon->cloneReady());
    EXPECT_EQ(h.logged("udev has not reported the clone"), !udevAnswers);
    // Held back or not, every frame arrives, in order.
    EXPECT_EQ(h.host.cloneOutput, pad.events);
  }
}

TEST(DaemonGrab, AnUnusableUinputLeavesThePadUnfiltered) {
  DaemonHarness h(t0);
  h.host.refuseUinput = true;
  h.host.add(synapticsPad(padNode, "leftmove", t0 + 1'000'000), false);
  h.start();
  EXPECT_FALSE(h.host.device(padNode).grabbed);
  EXPECT_FALSE(h.daemon->padGrabbed());
  EXPECT_TRUE(h.logged("/dev/uinput: Permission denied"));
}

TEST(DaemonHotplug, FollowsThePadAwayMidContactAndBack) {
  DaemonHarness h(t0);
  FakeDeviceSpec pad = synapticsPad(padNode, "button-rpress", t0 + 1'000'000);
  h.host.add(pad, false);
  h.start();
  ASSERT_TRUE(h.host.device(padNode).grabbed);
  // Suspend takes the pad away with its finger down, between the press and the release.
  h.runUntil(t0 + 1'200'000);
  h.host.remove(padNode);
  h.runReady();
  EXPECT_FALSE(h.daemon->padGrabbed());
  EXPECT_TRUE(h.logged("touchpad let go (removed)"));
  EXPECT_EQ(h.monitorLines.back(), "touchpad let go: removed");

  // Resume brings it back under a new node; it is taken and grabbed again, with a new clone.
  FakeDeviceSpec back = synapticsPad("/dev/input/event6", "leftmove", t0 + 5'000'000);
  h.host.add(back, true);
  h.runUntil(t0 + 10'000'000);
  EXPECT_TRUE(h.host.device("/dev/input/event6").grabbed);
  EXPECT_EQ(h.host.clonesMade, 2);
}

TEST(DaemonHotplug, KeyboardsComeAndGo) {
  DaemonHarness h(t0);
  h.host.add(synapticsPad(padNode, "leftmove", t0 + 1'000'000), false);
  h.start();
  EXPECT_EQ(h.daemon->keyboardCount(), 0u);
  h.host.add(typingKeyboard("/dev/input/event9", "keyd virtual keyboard", {t0 + 500'000}), true);
  h.runUntil(t0 + 100'000);
  EXPECT_EQ(h.daemon->keyboardCount(), 1u);
  h.runUntil(t0 + 510'000);
  EXPECT_NE(h.daemon->handle("status").text.find("\"windowOpen\":true"), std::string::npos);
  h.host.remove("/dev/input/event9");
  h.runReady();
  EXPECT_EQ(h.daemon->keyboardCount(), 0u);
  EXPECT_TRUE(h.logged("keyboard gone (removed): keyd virtual keyboard"));
}

TEST(DaemonHotplug, APadTakenWhileTypingKnowsTheWindowAndTheModifiersHeld) {
  // Shift goes down 20 s before the pad appears, far beyond the keys kept, and stays down;
  // a letter comes 100 ms before the pad's click.
  for (const bool shiftHeld : {false, true}) {
    SCOPED_TRACE(shiftHeld ? "Shift held" : "no modifier");
    DaemonHarness h(t0);
    FakeDeviceSpec keyboard =
        typingKeyboard("/dev/input/event3", "AT Translated Set 2 keyboard", {t0 + 20'500'000});
    if (shiftHeld) {
      keyboard.events.insert(keyboard.events.begin(),
                             {{t0 + 1000, ev::key, touchpad::key::leftShift, 1},
                              {t0 + 1000, ev::syn, touchpad::syn::report, 0}});
    }
    h.host.add(keyboard, false);
    h.start();
    h.runUntil(t0 + 20'550'000);
    h.host.add(synapticsPad(padNode, "button-rpress", t0 + 20'600'000), true);
    h.runUntil(t0 + 22'000'000);
    ASSERT_TRUE(h.daemon->padGrabbed());
    EXPECT_EQ(h.daemon->counters().pressesSeen, 1u);
    EXPECT_EQ(h.daemon->counters().pressesSwallowed, shiftHeld ? 0u : 1u);
  }
}

TEST(DaemonStop, LetsGoOfThePadAndDestroysTheClone) {
  DaemonHarness h(t0);
  h.host.add(synapticsPad(padNode, "button-rpress", t0 + 1'000'000), false);
  h.start();
  h.runUntil(t0 + 1'200'000);  // finger down, button down
  ASSERT_TRUE(h.host.device(padNode).grabbed);
  h.daemon->stop();
  // The clone saw the finger down and the button pressed: the stop lets go of both.
  const std::vector<InputEvent>& out = h.host.cloneOutput;
  const auto last = [&](std::uint16_t type, std::uint16_t code) {
    for (auto e = out.rbegin(); e != out.rend(); ++e)
      if (e->type == type && e->code == code) return e->value;
    return -99;
  };
  EXPECT_EQ(last(ev::key, touchpad::btn::left), 0);
  EXPECT_EQ(last(ev::key, touchpad::btn::touch), 0);
  EXPECT_EQ(last(ev::abs, touchpad::abs::mtTrackingId), -1);
  EXPECT_FALSE(h.host.device(padNode).grabbed);
  EXPECT_EQ(h.host.device(padNode).opened, 0);
  EXPECT_TRUE(h.host.open_.empty());
  // At rest nothing is left to wake the loop.
  EXPECT_FALSE(h.clock.deadline().has_value());
  EXPECT_EQ(h.loop.runOnce(0), 0);
}

TEST(DaemonLoop, AtRestNothingIsReadyAndNoTimerIsArmed) {
  DaemonHarness h(t0);
  h.host.add(synapticsPad(padNode, "leftmove", t0 + 1'000'000), false);
  h.host.add(typingKeyboard("/dev/input/event3", "AT Translated Set 2 keyboard", {t0 + 2'000'000}),
             false);
  h.start();
  h.runUntil(t0 + 30'000'000);
  EXPECT_EQ(h.loop.runOnce(0), 0);
  EXPECT_FALSE(h.clock.deadline().has_value() && *h.clock.deadline() > h.clock.nowUs());
}

}  // namespace
}  // namespace touchmute::daemon::testing
