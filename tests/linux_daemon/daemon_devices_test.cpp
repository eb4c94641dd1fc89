// The daemon on devices: which it takes, when it grabs the pad, the clone it makes, and how it
// follows hotplug and stops, all on recordings played in virtual time through its loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "platform/linux/daemon/device_host.h"
#include "tests/linux_daemon/daemon_harness.h"
#include "touchpad/input_codes.h"

namespace touchmute::daemon::testing {
namespace {

using touchpad::InputEvent;
namespace ev = touchpad::ev;

constexpr std::int64_t t0 = 1'000'000'000;
// From udev's report of the clone, which the fake host gives at once, to the grab.
constexpr std::int64_t settled = t0 + PadLifecycle::cloneSettleUs + 1;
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
  // udev says ID_INPUT_KEY alone of numeric keypads and macro pads.
  DeviceInfo keypad = keyboardInfo("/dev/input/event11", "USB Numeric Keypad");
  keypad.properties.erase("ID_INPUT_KEYBOARD");
  // A mouse with keys of its own is still a mouse: its motion must not wake the daemon.
  DeviceInfo mouse = keypad;
  mouse.devnode = "/dev/input/event12";
  mouse.properties["ID_INPUT_MOUSE"] = "1";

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
      {"a keypad types, a mouse does not", {internal, keypad, mouse}, "", internal.devnode, 1},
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
    h.runUntil(settled);
    EXPECT_EQ(h.daemon->keyboardCount(), c.expectedKeyboards);
    for (const DeviceInfo& info : c.devices) {
      const bool grabbed = h.host.device(info.devnode).grabbed;
      EXPECT_EQ(grabbed, info.devnode == c.expectedPad) << info.devnode;
    }
    EXPECT_EQ(h.logged("yet; waiting for"), c.expectedPad.empty());
  }
}

TEST(DaemonGrab, TheCloneKeepsThePadsIdentityAndCarriesTheMarkerAndUdevFuzz) {
  for (const bool external : {false, true}) {
    SCOPED_TRACE(external ? "an external pad chosen by name" : "the built-in pad");
    DaemonHarness h(t0);
    FakeDeviceSpec pad = synapticsPad(padNode, "leftmove", t0 + 1'000'000);
    if (external) pad.info.properties["ID_INPUT_TOUCHPAD_INTEGRATION"] = "external";
    // libinput's rule moved the pad's fuzz into udev and zeroed it on the device.
    pad.description.axes[touchpad::abs::mtPositionX].fuzz = 0;
    pad.info.properties["LIBINPUT_FUZZ_35"] = "8";
    pad.info.properties["LIBINPUT_FUZZ_3f"] = "4";  // an axis the pad does not have
    // The pad's last contact was in slot 1; a new device starts at slot 0.
    pad.description.axes[touchpad::abs::mtSlot].value = 1;
    h.host.add(pad, false);
    h.start(external ? pad.info.name : "");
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
    EXPECT_EQ(clone.axes[touchpad::abs::mtSlot].value, 0);
    // udev's rule tags the clone with the pad's own integration.
    EXPECT_EQ(h.host.clonePhys, std::string("touchmute-clone:") +
                                    (external ? "external" : "internal") +
                                    "/isa0060/serio1/input0");
  }
}

// libinput reads the pad itself until its clone is there: the clone is made first, and the pad
// grabbed only once udev reported the clone and libinput had time to open it, at a quiet
// moment. Nothing is held back to be written late.
TEST(DaemonGrab, GrabsOnlyOnceUdevReportedTheClone) {
  DaemonHarness h(t0);
  // A click begins 100 ms after the start, before the grab, and lifts at +583 ms.
  const FakeDeviceSpec pad = synapticsPad(padNode, "button-rpress", t0 + 100'000);
  h.host.add(pad, false);
  h.start();
  EXPECT_EQ(h.host.clonesMade, 1);
  EXPECT_FALSE(h.host.device(padNode).grabbed);
  EXPECT_NE(h.daemon->handle("status", asRoot).text.find("grabbing it in a moment"),
            std::string::npos);
  h.runUntil(settled);
  EXPECT_FALSE(h.host.device(padNode).grabbed) << "the pad is touched";
  EXPECT_NE(h.daemon->handle("status", asRoot).text.find("waiting for nothing to touch it"),
            std::string::npos);
  h.runUntil(t0 + 5'000'000);
  EXPECT_TRUE(h.host.device(padNode).grabbed);
  EXPECT_NE(h.daemon->handle("status", asRoot).text.find("\"state\":\"grabbed\""),
            std::string::npos);
  EXPECT_EQ(h.host.clonesMade, 1);
  // libinput read the whole click from the pad itself: none of it reaches the clone.
  EXPECT_TRUE(h.host.cloneOutput.empty());
  EXPECT_FALSE(h.logged("another touchpad"));
}

struct AcrossTheGrabCase {
  const char* what;
  std::function<void(PadScript&, std::int64_t)> arrives;  // between the last read and the grab
  std::int64_t padFreeUs;                                 // when what arrived has ended
};

// What the pad sends between the daemon's last read and its grab, libinput reads as well, and
// the daemon finds it queued after the grab: it lets go, follows it, and grabs at the next
// quiet moment, so none of it reaches the clone and libinput sees it once.
TEST(DaemonGrab, WhatArrivesAsThePadIsGrabbedReachesLibinputOnce) {
  const std::vector<AcrossTheGrabCase> cases{
      {"a whole tap", [](PadScript& p, std::int64_t t) { p.down(t, 0, 3000, 3000).up(t, 0); },
       settled},
      {"a click, pressed and let go",
       [](PadScript& p, std::int64_t t) {
         p.down(t, 0, 3000, 3000)
             .button(t, touchpad::btn::left, true)
             .button(t, touchpad::btn::left, false)
             .up(t, 0);
       },
       settled},
      {"a touch that begins", [](PadScript& p, std::int64_t t) { p.down(t, 0, 3000, 3000); },
       t0 + 1'000'000},
  };
  for (const AcrossTheGrabCase& c : cases) {
    SCOPED_TRACE(c.what);
    DaemonHarness h(t0);
    const touchpad::DeviceDescription description = madePad(2, false);
    PadScript arriving(description);
    c.arrives(arriving, 0);
    PadScript later(description);
    // The same pad goes on from where the arriving events left it.
    c.arrives(later, 0);
    later.events.clear();
    if (c.padFreeUs > settled) later.up(c.padFreeUs, 0);
    later.down(t0 + 2'000'000, 1, 4000, 4000).up(t0 + 2'100'000, 1);
    h.host.add(FakeDeviceSpec{touchpadInfo(padNode, description.name), description, later.events},
               false);
    h.host.device(padNode).arriveAtGrab = arriving.events;
    h.start();
    h.runUntil(t0 + 3'000'000);
    EXPECT_TRUE(h.daemon->padGrabbed());
    EXPECT_EQ(h.host.device(padNode).grabs, 2) << "let go once";
    // Only the touch after the grab, in slot 1, reached the clone.
    std::vector<std::int32_t> ids;
    for (const InputEvent& e : h.host.cloneOutput) {
      if (e.type == ev::abs && e.code == touchpad::abs::mtTrackingId) ids.push_back(e.value);
      EXPECT_FALSE(e.type == ev::key && e.code == touchpad::btn::left) << "the click";
    }
    EXPECT_EQ(ids.size(), 2u);
    EXPECT_EQ(h.daemon->counters().contactsSeen, 1u);
  }
}

struct PadKind {
  const char* what;
  int slots;
  bool semiMt;
};

// The clone's single-touch axes keep the values they were made with, and the pad does not send
// its own again while they stay the same. A touch that libinput read before the grab leaves the
// pad at a place the clone never heard of; the next touch, at that same place, must start there
// on the clone, or the pointer of a pad without slots jumps.
TEST(DaemonGrab, TheFirstContactAfterTheGrabBringsTheSingleTouchAxes) {
  namespace abs = touchpad::abs;
  for (const PadKind& kind : {PadKind{"without slots", 0, false}, PadKind{"semi-mt", 2, true},
                              PadKind{"multitouch", 2, false}}) {
    SCOPED_TRACE(kind.what);
    DaemonHarness h(t0);
    const touchpad::DeviceDescription description = madePad(kind.slots, kind.semiMt);
    PadScript pad(description);
    pad.down(t0 + 100'000, 0, 3000, 3500)
        .up(t0 + 200'000, 0)
        .down(t0 + 1'000'000, 0, 3000, 3500)
        .up(t0 + 1'100'000, 0);
    h.host.add(FakeDeviceSpec{touchpadInfo(padNode, description.name), description, pad.events},
               false);
    h.start();
    h.runUntil(t0 + 2'000'000);
    ASSERT_TRUE(h.daemon->padGrabbed());
    ASSERT_EQ(h.host.cloneDescription->axes[abs::x].value, 1472) << "made before the touch";
    // The clone's values at the end of the frame its contact begins in.
    std::map<std::uint16_t, std::int32_t> clone;
    for (const std::uint16_t code : {abs::x, abs::y, abs::pressure})
      clone[code] = h.host.cloneDescription->axes[code].value;
    bool begun = false;
    for (const InputEvent& e : h.host.cloneOutput) {
      if (begun && e.type == ev::syn) break;
      begun = begun || (e.type == ev::key && e.code == touchpad::btn::touch && e.value == 1);
      if (e.type == ev::abs) clone[e.code] = e.value;
    }
    ASSERT_TRUE(begun);
    EXPECT_EQ(clone[abs::x], 3000);
    EXPECT_EQ(clone[abs::y], 3500);
    EXPECT_EQ(clone[abs::pressure], 40);
  }
}

struct FailureCase {
  const char* what;
  std::function<void(DaemonHarness&)> fail;
  std::function<void(DaemonHarness&)> mend;
  const char* said;
};

// Another grabber at start, a refused uinput, a udev that never reports the clone: each is
// tried again with a back-off, the status says why, and the pad is filtered once it passes.
TEST(DaemonRetry, FailuresAreTriedAgainAndToldAsTheyAre) {
  const std::vector<FailureCase> cases{
      {"another program holds the pad",
       [](DaemonHarness& h) { h.host.device(padNode).grabbedByAnother = true; },
       [](DaemonHarness& h) { h.host.device(padNode).grabbedByAnother = false; },
       "cannot grab it: Device or resource busy; trying again in "},
      {"uinput refuses the clone", [](DaemonHarness& h) { h.host.refuseUinput = true; },
       [](DaemonHarness& h) { h.host.refuseUinput = false; },
       "cannot make its copy: /dev/uinput: Permission denied; trying again in "},
      {"udev never reports the clone", [](DaemonHarness& h) { h.host.udevIgnoresClones = true; },
       [](DaemonHarness& h) { h.host.udevIgnoresClones = false; },
       "udev has not reported its copy /dev/input/event10"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.what);
    DaemonHarness h(t0);
    h.host.add(synapticsPad(padNode, "leftmove", t0 + 100'000'000), false);
    c.fail(h);
    h.start();
    h.runUntil(t0 + 20'000'000);
    EXPECT_FALSE(h.host.device(padNode).grabbed);
    const std::string status = h.daemon->handle("status", asRoot).text;
    EXPECT_NE(status.find(c.said), std::string::npos) << status;
    EXPECT_TRUE(h.logged(c.said));
    // Doubling from one second: 1, 2, 4, 8 s apart, and never a busy loop.
    // (The journal's warnings, not the debug copies of the monitor's lines.)
    const auto told = std::count_if(h.logLines.begin(), h.logLines.end(), [&](const auto& line) {
      return !line.starts_with("touchpad: ") && line.find(c.said) != std::string::npos;
    });
    EXPECT_GE(told, 3);
    EXPECT_LE(told, 5);
    // The monitors (the panel indicator) hear of it too, each time with the reason.
    EXPECT_TRUE(std::any_of(h.monitorLines.begin(), h.monitorLines.end(), [&](const auto& line) {
      return line.starts_with("touchpad: ") && line.find(c.said) != std::string::npos;
    }));
    for (const std::string& line : h.monitorLines) {
      if (line.find("trying again") != std::string::npos) {
        EXPECT_NE(line.find(c.said), std::string::npos) << line;
      }
    }
    EXPECT_TRUE(h.clock.deadline().has_value());
    c.mend(h);
    h.runUntil(t0 + 60'000'000);
    EXPECT_TRUE(h.host.device(padNode).grabbed);
    EXPECT_TRUE(h.daemon->padGrabbed());
  }
}

// The kernel starts a new device at slot 0 with 0 in every slot, while the pad's slots keep
// the values of their last contacts, which the pad does not send again while they stay equal.
TEST(DaemonGrab, TheCloneGetsTheSlotValuesThePadHeldBeforeTheGrab) {
  namespace abs = touchpad::abs;
  DaemonHarness h(t0);
  FakeDeviceSpec pad = synapticsPad(padNode, "leftmove", t0);
  const auto frame = [&](std::int64_t t, std::vector<std::pair<std::uint16_t, std::int32_t>> abs,
                         std::int32_t touch) {
    for (const auto& [code, value] : abs) pad.events.push_back({t, ev::abs, code, value});
    pad.events.push_back({t, ev::key, touchpad::btn::touch, touch});
    pad.events.push_back({t, ev::syn, touchpad::syn::report, 0});
  };
  pad.events.clear();
  // Before the grab: a touch in slot 1 pressing 61, ended.
  frame(t0 + 10'000,
        {{abs::mtSlot, 1},
         {abs::mtTrackingId, 7},
         {abs::mtPositionX, 3000},
         {abs::mtPositionY, 3000},
         {abs::mtPressure, 61}},
        1);
  frame(t0 + 50'000, {{abs::mtTrackingId, -1}}, 0);
  // After it: a new touch in slot 1 pressing as hard, so the pad sends no pressure.
  frame(t0 + 2'000'000, {{abs::mtTrackingId, 8}, {abs::mtPositionX, 3100}}, 1);
  h.host.add(pad, false);
  h.start();
  h.runUntil(t0 + 3'000'000);
  ASSERT_TRUE(h.daemon->padGrabbed());
  const std::vector<InputEvent>& out = h.host.cloneOutput;
  const auto has = [&](std::uint16_t code, std::int32_t value) {
    return std::any_of(out.begin(), out.end(),
                       [&](const InputEvent& e) { return e.code == code && e.value == value; });
  };
  EXPECT_TRUE(has(abs::mtSlot, 1)) << "the clone is at slot 0";
  EXPECT_TRUE(has(abs::mtPressure, 61));
  EXPECT_TRUE(has(abs::mtPositionY, 3000));
  EXPECT_TRUE(has(abs::mtTrackingId, 8));
}

// The kernel names a slot only when it changes. A finger resting in slot 1 as the daemon starts
// lifts with no slot named; taken for slot 0's, it would leave slot 1 down for ever and the pad
// never quiet enough to grab. After the grab, the filter writes to the slot the pad sends to.
TEST(DaemonGrab, FollowsThePadFromTheSlotTheKernelHasSelected) {
  for (const int restingSlot : {0, 1}) {
    SCOPED_TRACE(restingSlot == 0 ? "resting in slot 0" : "resting in slot 1");
    DaemonHarness h(t0);
    const touchpad::DeviceDescription description = madePad(2, false);
    PadScript pad(description);
    // Two fingers land; the one in the other slot lifts; the resting one moves, which selects
    // its slot. All of it before the daemon starts.
    const int other = 1 - restingSlot;
    pad.down(t0 - 300'000, 0, 2000, 2000)
        .down(t0 - 290'000, 1, 4000, 3000)
        .up(t0 - 200'000, other)
        .move(t0 - 100'000, restingSlot, 2500, 2500)
        .up(t0 + 1'000'000, restingSlot)
        .down(t0 + 2'000'000, restingSlot, 3000, 3000);
    h.host.add(FakeDeviceSpec{touchpadInfo(padNode, description.name), description, pad.events},
               false);
    h.start();
    h.runUntil(settled);
    EXPECT_FALSE(h.host.device(padNode).grabbed) << "a finger rests";
    h.runUntil(t0 + 1'500'000);
    EXPECT_TRUE(h.host.device(padNode).grabbed);
    h.runUntil(t0 + 2'500'000);
    ASSERT_TRUE(h.daemon->padGrabbed());
    // The clone was made at slot 0: the new contact, in the slot the pad had selected, is
    // written to that slot.
    const std::vector<InputEvent>& out = h.host.cloneOutput;
    std::int32_t slot = 0;
    std::int32_t contactSlot = -1;
    for (const InputEvent& e : out) {
      if (e.type == ev::abs && e.code == touchpad::abs::mtSlot) slot = e.value;
      if (e.type == ev::abs && e.code == touchpad::abs::mtTrackingId && e.value >= 0)
        contactSlot = slot;
    }
    EXPECT_EQ(contactSlot, restingSlot);
  }
}

TEST(DaemonHotplug, FollowsThePadAwayMidContactAndBack) {
  DaemonHarness h(t0);
  FakeDeviceSpec pad = synapticsPad(padNode, "button-rpress", t0 + 1'000'000);
  h.host.add(pad, false);
  h.start();
  h.runUntil(settled);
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
  EXPECT_NE(h.daemon->handle("status", asRoot).text.find("\"windowOpen\":true"), std::string::npos);
  h.host.remove("/dev/input/event9");
  h.runReady();
  EXPECT_EQ(h.daemon->keyboardCount(), 0u);
  EXPECT_TRUE(h.logged("keyboard gone (removed): keyd virtual keyboard"));
}

TEST(DaemonHotplug, APadTakenWhileTypingKnowsTheWindowAndTheModifiersHeld) {
  // Shift goes down 20 s before the pad appears and stays down;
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
    h.runUntil(t0 + 20'000'000);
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
