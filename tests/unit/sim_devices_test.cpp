// The simulated HID devices as macOS has them: buttons merged across devices, motions that are
// drags while any button is down, device objects that are closed, open or seized, Input
// Monitoring decided by each object at its first open, and hands that can only do what a hand
// can.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/sim/desktop.h"
#include "sim_temp_dir.h"

namespace touchmute::sim {
namespace {

using Lines = std::vector<std::string>;
// What an open returns when Input Monitoring does not allow it; a successful open returns 0.
constexpr std::int32_t refused = SimHidSystem::notPermitted;

// One desktop with a chosen Input Monitoring state. It is a plain struct, so the table's lambdas
// can receive it and one test can hold two of them side by side.
struct World {
  explicit World(InputMonitoring access) : desktop(options(dir.path(), access)) {}
  static SimDesktop::Options options(const std::string& dir, InputMonitoring access) {
    SimDesktop::Options o;
    o.inputMonitoring = access;
    o.configDir = dir;
    return o;
  }
  // Seizes unless told otherwise. Going through handleOf makes repeated calls act on the same
  // device object, which the first-open rule depends on.
  std::int32_t open(HidDeviceId device, std::uint32_t options = hidOptionsSeizeDevice) {
    return hid().deviceOpen(hid().handleOf(device), options);
  }
  std::int32_t close(HidDeviceId device) {
    return hid().deviceClose(hid().handleOf(device), hidOptionsSeizeDevice);
  }
  SimHidSystem& hid() { return desktop.hid(); }
  SimPointer& trackpad() { return desktop.trackpad(); }
  SimPointer& mouse() { return desktop.mouse(); }

  // Must stay ahead of desktop, whose options need the directory's path during construction.
  testing::TempDir dir;
  SimDesktop desktop;
};

struct DeviceCase {
  const char* name;
  std::function<void(World&)> play;
  Lines lines;  // what the user saw
  // The buttons still down at the end, one bit each: left is bit 0, right bit 1, other bit 2. So
  // 0b010 means that right is still held, and the default 0 that everything is up.
  std::uint32_t merged = 0;
};

// Without a tap, every event that reaches the system passes.
const DeviceCase deviceCases[] = {
    {"OneButtonOnTwoDevicesIsOnePressAndOneRelease",
     [](World& w) {
       // The trackpad lets go first while the mouse still holds left, so its release is merged and
       // the mouse's later one passes.
       w.trackpad().down(Button::left);
       w.mouse().down(Button::left);
       w.trackpad().up(Button::left);
       w.mouse().up(Button::left);
     },
     {"down left -> passed", "down left -> merged", "up left -> merged", "up left -> passed"}},
    {"AClickWhileAnotherDeviceHoldsTheButtonIsMergedAway",
     [](World& w) {
       w.mouse().down(Button::right);
       w.trackpad().click(Button::right);
     },
     {"down right -> passed", "down right -> merged", "up right -> merged"},
     0b010},
    {"MotionWhileAButtonIsDownIsADragOfLeftThenRightThenOther",
     [](World& w) {
       // Left outranks right and right outranks other, whichever device moves and whichever button
       // went down first. That is why the last motion is reported as a left drag although the hand
       // names other.
       w.mouse().down(Button::other);
       w.trackpad().move(1.0, 0.0);
       w.trackpad().down(Button::right);
       w.mouse().move(1.0, 0.0);
       w.trackpad().down(Button::left);
       w.mouse().drag(Button::other, 1.0, 0.0);  // the hand's button only checks the hand
     },
     {"down other -> passed", "drag other -> passed", "down right -> passed",
      "drag right -> passed", "down left -> passed", "drag left -> passed"},
     0b111},
    {"SeizingADeviceTakesItsButtonOutOfTheMergedStateWithoutAnEvent",
     [](World& w) {
       // The seize takes left out of the merged state, so the mouse's motion is a plain move. The
       // trackpad's hand still holds left, and its seized motion is called a drag.
       w.trackpad().down(Button::left);
       w.open(HidDeviceId::trackpadPointer);
       w.mouse().move(1.0, 0.0);
       w.trackpad().move(1.0, 0.0);  // named by its own buttons
     },
     {"down left -> passed", "move -> passed", "drag left -> seized"}},
    {"ALetGoDevicesReleaseOfAHeldButtonIsMerged",
     [](World& w) {
       // Left already left the merged state at the seize. After the close, the release finds
       // nothing down to let go of and is merged instead of passed.
       w.trackpad().down(Button::left);
       w.open(HidDeviceId::trackpadPointer);
       w.close(HidDeviceId::trackpadPointer);
       w.trackpad().up(Button::left);
     },
     {"down left -> passed", "up left -> merged"}},
    {"ALetGoDevicesOtherInputFirstPressesItsHeldButtonAgain",
     [](World& w) {
       // Both buttons go down while the device is seized, right before left. After the close
       // nothing is sent until the scroll, which first presses left and then right, in button
       // order and not in the order of pressing. Right is never released, hence 0b010.
       w.open(HidDeviceId::trackpadPointer);
       w.trackpad().down(Button::right);
       w.trackpad().down(Button::left);
       w.close(HidDeviceId::trackpadPointer);
       w.trackpad().scroll(-1.0);
       w.trackpad().up(Button::left);
     },
     {"down right -> seized", "down left -> seized", "down left -> passed", "down right -> passed",
      "scroll -> passed", "up left -> passed"},
     0b010},
    {"APressAgainIsMadeOnlyWhenItTurnsTheButtonDown",
     [](World& w) {
       // The seize removes the trackpad's left, so the mouse's press passes as a new one. When the
       // trackpad moves after the close, left is already down and no extra press appears, but the
       // trackpad counts as a holder again: the mouse's release is merged and the trackpad's
       // passes.
       w.trackpad().down(Button::left);
       w.open(HidDeviceId::trackpadPointer);
       w.mouse().down(Button::left);
       w.close(HidDeviceId::trackpadPointer);
       w.trackpad().move(1.0, 0.0);
       w.mouse().up(Button::left);
       w.trackpad().up(Button::left);
     },
     {"down left -> passed", "down left -> passed", "drag left -> passed", "up left -> merged",
      "up left -> passed"}},
    {"AnOpenObjectStaysUnseizedAfterASeizeOpen",
     [](World& w) {
       // The plain open decides the mode. The later seize open reports success yet changes
       // nothing, so the click passes.
       EXPECT_EQ(w.open(HidDeviceId::trackpadPointer, hidOptionsNone), 0);
       EXPECT_EQ(w.open(HidDeviceId::trackpadPointer), 0);
       w.trackpad().click(Button::left);
       EXPECT_EQ(w.close(HidDeviceId::trackpadPointer), 0);
       // One close undoes both opens, and a further close is an error. The cast brings the
       // unsigned constant to the signed type that close returns.
       EXPECT_EQ(w.close(HidDeviceId::trackpadPointer), static_cast<std::int32_t>(0xe00002cdu));
     },
     {"down left -> passed", "up left -> passed"}},
};

class DeviceRules : public ::testing::TestWithParam<DeviceCase> {};

// Each case plays in a fresh world with access granted, so no open is refused for lack of
// permission. The event system's own answer about buttons must agree with the merged mask.
TEST_P(DeviceRules, LinesAndTheMergedState) {
  World world(InputMonitoring::granted);
  GetParam().play(world);
  EXPECT_EQ(world.desktop.takeLines(), GetParam().lines);
  EXPECT_EQ(world.hid().mergedButtons(), GetParam().merged);
  EXPECT_EQ(world.desktop.events().anyPointerButtonDown(), GetParam().merged != 0);
}

// GoogleTest needs these names to be unique and made of letters, digits or underscores, so the
// names in the table must keep to that.
std::string caseName(const ::testing::TestParamInfo<DeviceCase>& param) {
  return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, DeviceRules, ::testing::ValuesIn(deviceCases), caseName);

// A refused action returns false, prints no line and moves nothing. The cursor is still at x 720
// at the end although a drag by 1 was tried.
TEST(HandRules, AHandCannotPressWhatItHoldsNorLetGoOrDragWhatItDoesNot) {
  World world(InputMonitoring::granted);
  EXPECT_FALSE(world.trackpad().up(Button::left));
  EXPECT_FALSE(world.mouse().drag(Button::right, 1.0, 0.0));
  EXPECT_TRUE(world.trackpad().down(Button::left));
  EXPECT_FALSE(world.trackpad().down(Button::left));
  EXPECT_FALSE(world.trackpad().click(Button::left));
  EXPECT_FALSE(world.mouse().up(Button::left));  // held by the other device only
  // The mouse's own left button is free, so its click is allowed; the trackpad still holds left,
  // so both halves are merged away.
  EXPECT_TRUE(world.mouse().click(Button::left));
  EXPECT_EQ(world.desktop.takeLines(),
            (Lines{"down left -> passed", "down left -> merged", "up left -> merged"}));
  EXPECT_EQ(world.desktop.screen().cursor().x, 720.0);
}

TEST(ObjectRules, EachObjectKeepsTheAnswerOfItsFirstOpen) {
  World world(InputMonitoring::undetermined);
  // This first open does two things: it shows the prompt and fixes the refusal for the pointer
  // object. The digitizer has not been opened yet, so its answer is still free when the grant
  // comes.
  EXPECT_EQ(world.open(HidDeviceId::trackpadPointer), refused);
  world.hid().setInputMonitoring(InputMonitoring::granted);
  EXPECT_EQ(world.open(HidDeviceId::trackpadPointer), refused);  // even after the grant
  EXPECT_EQ(world.open(HidDeviceId::trackpadDigitizer), 0);      // decided now
  EXPECT_TRUE(world.hid().isSeized(HidDeviceId::trackpadDigitizer));
  EXPECT_FALSE(world.hid().isOpen(HidDeviceId::trackpadPointer));
  // The access calls are asked afresh, never remembered.
  EXPECT_EQ(world.hid().checkAccess(hidRequestTypeListenEvent), 0);
  EXPECT_EQ(world.desktop.takeLines(), (Lines{"prompt input-monitoring"}));

  // With access already denied, an open is refused without a prompt, and the later grant does not
  // change the object's answer.
  World denied(InputMonitoring::denied);
  EXPECT_EQ(denied.open(HidDeviceId::mouse), refused);
  denied.hid().setInputMonitoring(InputMonitoring::granted);
  EXPECT_EQ(denied.open(HidDeviceId::mouse), refused);
  EXPECT_TRUE(denied.desktop.takeLines().empty());
}

// Permission is looked at when an object is first opened. Taking it away does not end a running
// seize, but the digitizer, opened for the first time afterwards, is refused.
TEST(ObjectRules, ADeniedPermissionLaterKeepsWhatIsAlreadyHeld) {
  World world(InputMonitoring::granted);
  EXPECT_EQ(world.open(HidDeviceId::trackpadPointer), 0);
  world.hid().setInputMonitoring(InputMonitoring::denied);
  EXPECT_TRUE(world.hid().isSeized(HidDeviceId::trackpadPointer));
  EXPECT_EQ(world.open(HidDeviceId::trackpadDigitizer), refused);
}

TEST(ObjectRules, OpeningTheManagerOpensItsClosedObjectsWithoutSeizingAndPromptsOnce) {
  World world(InputMonitoring::undetermined);
  SimHidSystem& hid = world.hid();
  HidManager* manager = hid.managerCreate(hidOptionsNone);
  // The first entry matches usage page 1 with usage 2; the second matches page 13 with whatever
  // usage.
  hid.setDeviceMatchingMultiple(manager, {HidMatch{1, 2}, HidMatch{13, std::nullopt}});
  // Several devices match, yet the one call shows a single prompt.
  EXPECT_EQ(hid.managerOpen(manager, hidOptionsNone), refused);
  EXPECT_EQ(world.desktop.takeLines(), (Lines{"prompt input-monitoring"}));
  hid.setInputMonitoring(InputMonitoring::granted);
  EXPECT_EQ(world.open(HidDeviceId::mouse), refused);  // decided by the manager's open

  World granted(InputMonitoring::granted);
  SimHidSystem& hid2 = granted.hid();
  HidManager* manager2 = hid2.managerCreate(hidOptionsNone);
  // Without the page 13 entry the digitizer is not matched, so the manager leaves it closed.
  hid2.setDeviceMatchingMultiple(manager2, {HidMatch{1, 2}});
  EXPECT_EQ(hid2.managerOpen(manager2, hidOptionsNone), 0);
  EXPECT_TRUE(hid2.isOpen(HidDeviceId::mouse));
  EXPECT_FALSE(hid2.isOpen(HidDeviceId::trackpadDigitizer));
  // A seize of an object the manager opened succeeds and seizes nothing.
  EXPECT_EQ(granted.open(HidDeviceId::trackpadPointer), 0);
  EXPECT_FALSE(hid2.isSeized(HidDeviceId::trackpadPointer));
  granted.trackpad().move(1.0, 0.0);
  EXPECT_EQ(granted.desktop.takeLines(), (Lines{"move -> passed"}));
}

}  // namespace
}  // namespace touchmute::sim
