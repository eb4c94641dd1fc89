// Physical buttons: clicks swallowed with their drag and release, the palms a swallowed click
// leaves, clicks that pass (and reveal the fingers a clickpad needs), and the trackpoint's
// buttons on a top-button pad.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/unit/touchpad_harness.h"

namespace touchmute::touchpad::testing {
namespace {

TouchpadSettings cursorFree() {
  TouchpadSettings s;
  s.blockCursor = false;
  s.blockScroll = false;
  return s;
}

// A young finger, visible and tap-proof, presses the pad inside the window: the click is
// swallowed, the finger turns palm in the press frame and is not lifted; the release is
// swallowed after the window, and a finger that lands meanwhile is the click's drag.
TEST(TouchpadButtons, SwallowedPressWhileAYoungContactIsVisible) {
  PadSession s(clickpad(), cursorFree());
  s.type(0).frame(20, down(0, 1, 2000, 3000) + fingers(0, 1)).frame(60, press());
  EXPECT_TRUE(s.lastFrameHas(ev::abs, abs::mtToolType, mt_tool::palm));
  EXPECT_FALSE(s.wrote(ev::key, btn::left, 1));
  EXPECT_TRUE(s.clone().shows(0));
  s.frame(700, down(1, 2, 3000, 3000) + fingers(1, 2));
  EXPECT_FALSE(s.clone().shows(1)) << "the drag of a swallowed click";
  s.frame(800, release()).frame(810, up(0) + up(1) + fingers(2, 0)).stop();
  EXPECT_FALSE(s.wrote(ev::key, btn::left, 0));
  EXPECT_TRUE(nothingStuck(s.clone()));
  EXPECT_EQ(protocolProblems(s.output(), 2, 4), "");
  const FilterCounters& n = s.filter().counters();
  EXPECT_EQ(n.pressesSeen, 1u);
  EXPECT_EQ(n.pressesSwallowed, 1u);
  EXPECT_EQ(n.contactsPalmed, 1u);
  EXPECT_EQ(n.contactsHidden, 1u);
}

// A palm mark comes before the lift of a finger that ends in the press's own frame.
TEST(TouchpadButtons, PalmMarkBeforeALiftInThePressFrame) {
  PadSession s(clickpad(), cursorFree());
  s.frame(0, down(0, 1, 2000, 3000) + fingers(0, 1))
      .type(300)
      .frame(310, press() + up(0) + fingers(1, 0));
  const Events& f = s.lastFrame();
  const auto palm = std::find(
      f.begin(), f.end(), InputEvent{f.front().timeUs, ev::abs, abs::mtToolType, mt_tool::palm});
  const auto lift =
      std::find(f.begin(), f.end(), InputEvent{f.front().timeUs, ev::abs, abs::mtTrackingId, -1});
  ASSERT_NE(palm, f.end());
  ASSERT_NE(lift, f.end());
  EXPECT_LT(palm - f.begin(), lift - f.begin());
}

// Which presses pass inside the window.
struct PressCase {
  const char* name;
  DeviceDescription pad;
  std::uint16_t button;
  bool shiftHeld;
  int touchY;  // where a finger rests, 0 for none
  bool passes;
};

TEST(TouchpadButtons, WhichPressesPassInTheWindow) {
  const int top = 1408;  // the pads' Y minimum; 10 mm is 420 at 42 units a millimetre
  const std::vector<PressCase> cases{
      {"a left click is swallowed", clickpad(), btn::left, false, 3000, false},
      {"with Shift it passes", clickpad(), btn::left, true, 3000, true},
      {"BTN_0 always passes", clickpad(), btn::zero, false, 3000, true},
      {"top strip: the trackpoint's button", topButtonPad(), btn::left, false, top + 419, true},
      {"just below the strip", topButtonPad(), btn::left, false, top + 420, false},
      {"top strip without a finger", topButtonPad(), btn::right, false, 0, false},
      {"no slots: right button swallowed", padWithoutSlots(), btn::right, false, 0, false},
  };
  for (const PressCase& c : cases) {
    SCOPED_TRACE(c.name);
    PadSession s(c.pad);
    if (c.shiftHeld) s.key(0, key::leftShift, 1);
    s.type(1);
    if (c.touchY != 0) s.frame(10, down(0, 1, 2000, c.touchY) + fingers(0, 1));
    s.frame(50, press(c.button)).frame(900, release(c.button));
    EXPECT_EQ(s.wrote(ev::key, c.button, 1), c.passes);
    EXPECT_EQ(s.wrote(ev::key, c.button, 0), c.passes);
  }
}

// A click that passes on a clickpad shows the hidden finger under it, in the press's frame,
// with its own id and its values as of the end of that frame.
TEST(TouchpadButtons, RevealOnAClickpad) {
  PadSession s(clickpad());
  s.type(0)
      .frame(50, down(0, 42, 2000, 3000) + Events{abs(abs::mtPressure, 60)} + fingers(0, 1))
      .frame(62, move(0, 2050, 3050))
      .key(80, key::leftShift, 1)
      .frame(100, press() + Events{abs(abs::mtPositionX, 2060)});
  const CloneModel clone = s.clone();
  EXPECT_EQ(clone.trackingId.at(0), 42);
  EXPECT_TRUE(s.lastFrameHas(ev::abs, abs::mtPositionX, 2060));
  EXPECT_TRUE(s.lastFrameHas(ev::abs, abs::mtPositionY, 3050));
  EXPECT_TRUE(s.lastFrameHas(ev::abs, abs::mtPressure, 60));
  EXPECT_EQ(clone.key(btn::touch), 1);
  EXPECT_EQ(clone.key(btn::toolFinger), 1);
  EXPECT_EQ(clone.key(btn::left), 1);
  // Revealed, it stays an ordinary finger: a later window leaves it alone.
  s.key(120, key::leftShift, 0).frame(150, release()).type(600).frame(610, move(0, 2100, 3100));
  EXPECT_FALSE(s.wrote(ev::abs, abs::mtToolType, mt_tool::palm));
  EXPECT_TRUE(s.lastFrameHas(ev::abs, abs::mtPositionX, 2100));
  s.frame(630, up(0) + fingers(1, 0));
  EXPECT_FALSE(s.clone().shows(0)) << "a revealed contact is no tap: its end passes";
  EXPECT_EQ(protocolProblems(s.output(), 2, 4), "");
}

// A click the user began before typing stays whole: the window freezes nothing while the clone
// holds a button.
TEST(TouchpadButtons, PassedPressHeldWhileTypingStarts) {
  PadSession s(clickpad());
  s.frame(0, down(0, 1, 2000, 3000) + fingers(0, 1))
      .frame(20, press())
      .type(100)
      .frame(110, move(0, 2100, 3100))
      .frame(300, release())
      .frame(320, up(0) + fingers(1, 0));
  EXPECT_EQ(s.output(), s.input());
  EXPECT_EQ(s.filter().counters().contactsPalmed, 0u);
}

}  // namespace
}  // namespace touchmute::touchpad::testing
