// Which keys open the typing window, how long it lasts on the events' own time, and the exact
// pass-through when no key opens one.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/unit/touchpad_harness.h"

namespace touchmute::touchpad::testing {
namespace {

// A finger that rests, moves, clicks and lifts, then a two-finger stroke, on each kind of pad.
void clickAndScroll(PadSession& s) {
  // The finger count steps 1, 2, 1, 0, with the lifts in separate frames. EV_MSC comes once beside
  // motion, at 36 ms, and once alone, at 84 ms.
  s.frame(0, down(0, 11, 2000, 3000) + fingers(0, 1))
      .frame(12, move(0, 2010, 3005))
      .frame(24, press())
      .frame(36, move(0, 2030, 3020) + Events{{0, ev::msc, 5, 1234}})
      .frame(48, release())
      .frame(60, down(1, 12, 3000, 3000) + fingers(1, 2))
      .frame(72, move(0, 2100, 3100) + move(1, 3100, 3100))
      .frame(84, Events{{0, ev::msc, 5, 99}})
      .frame(96, up(0) + fingers(2, 1))
      .frame(108, up(1) + fingers(1, 0));
}

// The second finger exists here only as a count, rising in the same frame as the button release at
// 36 ms and falling at 48 ms. With no slots to name contacts, the filter has to build them from
// BTN_TOUCH and the finger tools.
void singleTouchStroke(PadSession& s) {
  s.frame(0, fingers(0, 1) + at(100, 200))
      .frame(12, at(110, 210))
      .frame(24, press())
      .frame(36, release() + fingers(1, 2))
      .frame(48, fingers(2, 1) + at(120, 220))
      .frame(60, fingers(1, 0));
}

struct PassCase {
  const char* name;
  DeviceDescription pad;
  void (*keys)(PadSession&);
  TouchpadSettings settings;
};

void noKeys(PadSession&) {}
// A window opened by any of these would last 500 ms and still be open when the stroke ends at 108
// ms, so a wrong one would show in the output.
void shortcutAndModifiers(PadSession& s) {
  s.key(1, key::leftCtrl, 1).type(2, key::c).key(3, key::leftCtrl, 0);
  s.key(4, key::leftShift, 1).key(5, key::leftShift, 0).type(6, key::capsLock);
  s.key(7, key::leftMeta, 1).type(8, key::a).key(9, key::leftMeta, 0);
  s.key(10, btn::left, 1).key(11, btn::left, 0).key(12, key::enter, 0);
}
void typing(PadSession& s) {
  s.type(1).type(30).type(50);
}

TouchpadSettings off() {
  TouchpadSettings s;
  s.enabled = false;
  return s;
}

TEST(TouchpadPassThrough, OutputEqualsInputWhenNoKeyOpensAWindow) {
  const std::vector<PassCase> cases{
      {"clickpad, no keys", clickpad(), noKeys, {}},
      {"clickpad, shortcuts and modifiers alone", clickpad(), shortcutAndModifiers, {}},
      {"clickpad, typing with TouchMute off", clickpad(), typing, off()},
      {"semi-mt, shortcuts", semiMtPad(), shortcutAndModifiers, {}},
      {"no slots, no keys", padWithoutSlots(), noKeys, {}},
      {"no slots, typing with TouchMute off", padWithoutSlots(), typing, off()},
  };
  for (const PassCase& c : cases) {
    SCOPED_TRACE(c.name);
    PadSession s(c.pad, c.settings);
    c.keys(s);
    if (c.pad.slotCount() > 0) {
      clickAndScroll(s);
    } else {
      singleTouchStroke(s);
    }
    // Whole lists are compared, so order and timestamps count too. When nothing was altered,
    // frame() discards what it wrote and copies the input events, which keeps the order although
    // walk() handles contacts before keys.
    EXPECT_EQ(s.output(), s.input());
    EXPECT_EQ(s.filter().counters().framesIn, s.filter().counters().framesOut);
  }
}

// One contact begins at `touchMs` after the keys; is it hidden?
struct TimedKey {
  double ms;
  std::uint16_t code;
  // 1 is a press, 2 an autorepeat, 0 a release.
  int value;
  int keyboard = 0;
};

struct WindowCase {
  const char* name;
  std::vector<TimedKey> keys;
  double touchMs;
  bool hidden;
  std::int64_t windowMs = 500;
};

TimedKey k(double ms, std::uint16_t code, int value, int keyboard = 0) {
  return {ms, code, value, keyboard};
}

// The window is half open: a press at 0 hides a touch at 499.999 ms but not at 500. An autorepeat
// counts anew: the one at 433 carries the window to 933, so 932 is hidden, while a last repeat at
// 400 ends it at 900. Shift+letter releases Shift at 15 ms because a Shift still held at 20 would
// let the touch through. A lone finger is hidden through blockCursor, so the table leans on that
// being on by default.
TEST(TouchpadWindow, PressesThatOpenItAndItsEdges) {
  const std::vector<WindowCase> cases{
      {"a letter, touch at the same moment", {k(0, key::a, 1)}, 0, true},
      {"a letter, touch just inside", {k(0, key::a, 1)}, 499.999, true},
      {"a letter, touch exactly a window later", {k(0, key::a, 1)}, 500, false},
      {"a longer window", {k(0, key::a, 1)}, 1400, true, 1500},
      {"a release opens nothing", {k(0, key::enter, 0)}, 10, false},
      {"autorepeat extends the window",
       {k(0, key::a, 1), k(400, key::a, 2), k(433, key::a, 2)},
       932,
       true},
      {"autorepeat's window ends too", {k(0, key::a, 1), k(400, key::a, 2)}, 900, false},
      {"a press exactly a window later reopens it",
       {k(0, key::a, 1), k(500, key::a, 1)},
       990,
       true},
      {"Ctrl+C is a shortcut", {k(0, key::leftCtrl, 1), k(10, key::c, 1)}, 20, false},
      {"Super+A is a shortcut", {k(0, key::rightMeta, 1), k(10, key::a, 1)}, 20, false},
      {"Ctrl held on another keyboard",
       {k(0, key::rightCtrl, 1, 1), k(10, key::c, 1, 0)},
       20,
       false},
      {"Ctrl released first",
       {k(0, key::leftCtrl, 1), k(5, key::leftCtrl, 0), k(10, key::c, 1)},
       20,
       true},
      {"a modifier alone", {k(0, key::leftShift, 1), k(5, key::leftShift, 0)}, 20, false},
      {"CapsLock alone", {k(0, key::capsLock, 1)}, 20, false},
      {"AltGr types",
       {k(0, key::rightAlt, 1), k(10, key::a, 1), k(15, key::rightAlt, 0)},
       20,
       true},
      {"Shift+letter types",
       {k(0, key::leftShift, 1), k(10, key::a, 1), k(15, key::leftShift, 0)},
       20,
       true},
      {"a touch with Shift held is deliberate",
       {k(0, key::a, 1), k(10, key::leftShift, 1)},
       20,
       false},
      {"a mouse button code opens nothing", {k(0, btn::left, 1)}, 20, false},
      {"a zero-length window never opens", {k(0, key::a, 1)}, 0, false, 0},
  };
  for (const WindowCase& c : cases) {
    SCOPED_TRACE(c.name);
    TouchpadSettings settings;
    settings.windowMs = c.windowMs;
    PadSession s(clickpad(), settings);
    // Keys go in before the touch, so with equal times, as in the first case, the window is
    // already open when the contact begins.
    for (const TimedKey& e : c.keys) s.key(e.ms, e.code, e.value, e.keyboard);
    s.frame(c.touchMs, down(0, 5, 2000, 3000) + fingers(0, 1));
    EXPECT_EQ(s.clone().shows(0), !c.hidden);
  }
}

// A window opened with no key (touchmutectl test) lasts its own length, not the setting's, and
// never cuts short a longer one already open.
TEST(TouchpadWindow, OpenedWithoutAKeyForItsOwnLength) {
  struct Case {
    const char* name;
    double keyMs;  // a letter typed then, or < 0 for none
    double openedMs, lengthMs, touchMs;
    bool hidden;
  };
  const std::vector<Case> cases{
      {"inside the test's length", -1, 0, 5000, 4999, true},
      {"after it", -1, 0, 5000, 5000, false},
      {"shorter than the setting's", -1, 0, 200, 300, false},
      {"a key's longer window keeps its end", 0, 100, 150, 400, true},
      {"and a longer test outlasts a key's", 0, 100, 2000, 1500, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PadSession s(clickpad(), TouchpadSettings{});
    if (c.keyMs >= 0) s.type(c.keyMs);
    s.openWindow(c.openedMs, c.lengthMs);
    s.frame(c.touchMs, down(0, 5, 2000, 3000) + fingers(0, 1));
    EXPECT_EQ(s.clone().shows(0), !c.hidden);
  }
}

// Keys that work the machine (media, volume, brightness, power, radios, launchers, an
// application's commands) neither open the window nor extend it; the codes on either side of each
// block the kernel numbers them in are typing keys.
struct KeyCodeCase {
  std::uint16_t code;
  bool opens;
};

TEST(TouchpadWindow, KeysThatTypeAndKeysThatWorkTheMachine) {
  const std::vector<KeyCodeCase> cases{
      {112, true},   // KEY_MACRO
      {113, false},  // KEY_MUTE
      {116, false},  // KEY_POWER
      {117, true},   // KEY_KPEQUAL
      {119, true},   // KEY_PAUSE
      {120, false},  // KEY_SCALE
      {121, true},   // KEY_KPCOMMA
      {127, true},   // KEY_COMPOSE
      {128, false},  // KEY_STOP
      {178, false},  // KEY_SCROLLDOWN
      {179, true},   // KEY_KPLEFTPAREN
      {180, true},   // KEY_KPRIGHTPAREN
      {181, false},  // KEY_NEW
      {182, false},  // KEY_REDO
      {183, true},   // KEY_F13
      {194, true},   // KEY_F24
      {199, true},   // unnamed, below KEY_PLAYCD
      {200, false},  // KEY_PLAYCD
      {255, false},  // the last code below BTN_MISC
  };
  for (const KeyCodeCase& c : cases) {
    for (const int value : {1, 2}) {
      SCOPED_TRACE("code " + std::to_string(c.code) + " value " + std::to_string(value));
      PadSession opening(clickpad());
      opening.key(0, c.code, value).frame(10, down(0, 5, 2000, 3000) + fingers(0, 1));
      EXPECT_EQ(opening.clone().shows(0), !c.opens);

      // A letter opens the window at 0 ms; this key at 400 ms extends it to 900 ms, or not.
      PadSession extending(clickpad());
      extending.type(0).key(400, c.code, value);
      extending.frame(600, down(0, 5, 2000, 3000) + fingers(0, 1));
      EXPECT_EQ(extending.clone().shows(0), !c.opens);
    }
  }
}

// A hidden contact leaves nothing of itself on the clone, and the next one outside the window
// passes with every value the clone has not seen.
TEST(TouchpadWindow, HiddenContactLeavesNoTrace) {
  PadSession s(clickpad());
  // Both frames fall inside the window that ends at 500 ms. The filter still learns Y 3100 and
  // pressure 40 from them, and the end of the test relies on that.
  s.type(0)
      .frame(50, down(0, 7, 2000, 3000) + Events{abs(abs::mtPressure, 40)} + fingers(0, 1))
      .frame(62, move(0, 2100, 3100));
  EXPECT_TRUE(s.output().empty());
  s.frame(100, Events{{0, ev::msc, 5, 77}});
  EXPECT_EQ(s.lastFrame(), (Events{{100'000, ev::msc, 5, 77}, {100'000, ev::syn, syn::report, 0}}))
      << "a frame the filter leaves alone passes, even beside a hidden contact";
  s.frame(300, up(0) + fingers(1, 0));
  EXPECT_EQ(s.output().size(), 2u);
  // The window is over by 900 ms. The pad sends X but neither Y nor pressure, so the filter must
  // add those from its own record of the slot.
  s.frame(900, Events{abs(abs::mtSlot, 0), abs(abs::mtTrackingId, 8), abs(abs::mtPositionX, 2500)} +
                   fingers(0, 1));
  const CloneModel clone = s.clone();
  EXPECT_TRUE(clone.shows(0));
  EXPECT_TRUE(s.lastFrameHas(ev::abs, abs::mtPositionY, 3100)) << "the pad sent Y only hidden";
  EXPECT_TRUE(s.lastFrameHas(ev::abs, abs::mtPressure, 40));
  EXPECT_EQ(clone.key(btn::touch), 1);
  const FilterCounters& n = s.filter().counters();
  EXPECT_EQ(n.contactsSeen, 2u);
  EXPECT_EQ(n.contactsHidden, 1u);
  // Frames at 50, 62, 100, 300 and 900 ms came in; those at 100 and 900 went out.
  EXPECT_EQ(n.framesIn, 5u);
  EXPECT_EQ(n.framesOut, 2u);
}

// Settings other than off wait until nothing touches the pad; a window keeps its length.
TEST(TouchpadWindow, SettingsTakeHoldWhenThePadIsFree) {
  TouchpadSettings longer;
  longer.windowMs = 2000;
  {
    SCOPED_TRACE("a longer window set while a finger rests waits for the lift");
    PadSession s(clickpad());
    // The old length gives a window from 20 to 520 ms, so the touch at 600 passes; 2000 ms would
    // have reached 2020 and hidden it.
    s.frame(0, down(0, 1, 2000, 3000) + fingers(0, 1))
        .settings(10, longer)
        .type(20)
        .frame(100, up(0) + fingers(1, 0))
        .frame(600, down(0, 2, 2000, 3000) + fingers(0, 1));
    EXPECT_TRUE(s.clone().shows(0)) << "the window typed at 20 ms was still 500 ms long";
    // The lift at 100 ms let the new length in: typing at 800 reaches 2800 and hides the touch at
    // 2700, where 500 ms would have ended at 1300.
    s.frame(700, up(0) + fingers(1, 0))
        .type(800)
        .frame(2700, down(0, 3, 2000, 3000) + fingers(0, 1));
    EXPECT_FALSE(s.clone().shows(0)) << "the window typed at 800 ms is 2 s long";
  }
  {
    SCOPED_TRACE("the open window keeps its length");
    PadSession s(clickpad());
    s.type(0).settings(100, longer).frame(600, down(0, 3, 2000, 3000) + fingers(0, 1));
    EXPECT_TRUE(s.clone().shows(0));
  }
  {
    SCOPED_TRACE("turning on waits too");
    PadSession s(clickpad(), off());
    TouchpadSettings on;
    // The first finger is still down when the key comes, so the filter is still off and the second
    // finger passes.
    s.frame(0, down(0, 1, 2000, 3000) + fingers(0, 1))
        .settings(10, on)
        .type(20)
        .frame(30, down(1, 2, 3000, 3000) + fingers(1, 2));
    EXPECT_TRUE(s.clone().shows(1));
  }
}

// Off holds at once: a contact hidden before stays hidden to its end, what begins afterwards
// passes exactly.
TEST(TouchpadWindow, TurnedOffMidContact) {
  PadSession s(clickpad());
  // The contact begun at 50 ms is hidden. Its motion at 70 stays hidden with the filter already
  // off, the letter at 80 opens nothing, and the finger at 90 shows.
  s.type(0)
      .frame(50, down(0, 7, 2000, 3000) + fingers(0, 1))
      .settings(60, off())
      .frame(70, move(0, 2100, 3000))
      .type(80)
      .frame(90, down(1, 8, 3000, 3000) + fingers(1, 2));
  EXPECT_FALSE(s.clone().shows(0));
  EXPECT_TRUE(s.clone().shows(1));
  // The pad reports two fingers, but the clone must claim only the one it shows.
  EXPECT_EQ(s.clone().toolFingers(), 1);
  s.frame(100, up(0) + fingers(2, 1)).frame(110, up(1) + fingers(1, 0));
  EXPECT_EQ(protocolProblems(s.output(), 2, 4), "");
  const std::size_t from = s.input().size();
  s.frame(200, down(0, 9, 2000, 3000) + fingers(0, 1)).frame(212, press());
  const Events tail(s.input().begin() + static_cast<std::ptrdiff_t>(from), s.input().end());
  // Counted from the end, because the hidden contact made the earlier output differ from the
  // input, so `from` is no index into it.
  const Events written(s.output().end() - static_cast<std::ptrdiff_t>(tail.size()),
                       s.output().end());
  EXPECT_EQ(written, tail);
}

}  // namespace
}  // namespace touchmute::touchpad::testing
