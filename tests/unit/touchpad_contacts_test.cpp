// What becomes of contacts when the window opens or while it is open: palms, tap-proof contacts
// whose ends wait until they are no longer young, freezing where palms mean nothing, fingers
// beyond the slots, slot restarts and the stop.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/touchpad_checker/protocol_checker.h"
#include "tests/unit/touchpad_harness.h"

namespace touchmute::touchpad::testing {
namespace {

TouchpadSettings with(bool blockCursor, bool blockScroll) {
  TouchpadSettings s;
  s.blockCursor = blockCursor;
  s.blockScroll = blockScroll;
  return s;
}

// Every breach of the clone's protocol the checker finds in a stopped session.
std::string checkerProblems(const DeviceDescription& pad, const PadSession& s) {
  std::string problems;
  for (const std::string& v : touchpad_checker::checkProtocol(pad, s.input(), s.output())) {
    problems += v + "; ";
  }
  return problems;
}

// Contacts visible when the window opens, by the two switches and their number and ages.
struct OpenCase {
  const char* name;
  TouchpadSettings settings;
  int contacts;     // begun at 0 ms in slots 0 and 1
  double keyMs;     // the window opens
  bool palms;       // MT_TOOL_PALM in the next frame
  double liftMs;    // the pad lifts slot 0
  double liftedAt;  // when the clone sees the lift
};

TEST(TouchpadOpening, VisibleContactsWhenTheWindowOpens) {
  const std::vector<OpenCase> cases{
      {"freeze on: a palm, lifted when the pad lifts it", with(true, true), 1, 100, true, 130, 130},
      {"freeze off, two fingers: palms", with(false, true), 2, 100, true, 130, 130},
      {"freeze off, one young finger: tap-proof, lift held", with(false, true), 1, 100, false, 130,
       250},
      {"tap-proof lifted at 180 ms waits to 250 ms", with(false, false), 1, 100, false, 180, 250},
      {"tap-proof lifted at 260 ms passes at once", with(false, false), 1, 100, false, 260, 260},
      {"an old finger stays as it is", with(false, true), 1, 260, false, 270, 270},
      {"no scroll blocking, two young fingers: tap-proof", with(false, false), 2, 100, false, 130,
       250},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.name);
    PadSession s(clickpad(), c.settings);
    Events first = down(0, 1, 2000, 3000);
    if (c.contacts == 2) first = first + down(1, 2, 3000, 3000);
    s.frame(0, first + fingers(0, c.contacts)).type(c.keyMs);
    s.frame(c.keyMs + 5, move(0, 2010, 3010));
    EXPECT_EQ(s.lastFrameHas(ev::abs, abs::mtToolType, mt_tool::palm), c.palms);
    EXPECT_EQ(s.clone().palm(1), c.palms && c.contacts == 2);
    s.frame(c.liftMs, up(0) + fingers(c.contacts, c.contacts - 1));
    EXPECT_EQ(s.clone().shows(0), c.liftedAt > c.liftMs);
    s.until(c.liftedAt - 0.001);
    EXPECT_EQ(s.clone().shows(0), c.liftedAt > c.liftMs);
    s.until(c.liftedAt + 0.001);
    EXPECT_FALSE(s.clone().shows(0));
    EXPECT_EQ(s.frameTimes().back(), PadSession::us(c.liftMs > c.liftedAt ? c.liftMs : c.liftedAt));
    EXPECT_EQ(protocolProblems(s.output(), 2, 4), "");
  }
}

// The pad's own tool type waits while a slot is a palm, and the slot's next contact is a finger.
TEST(TouchpadOpening, PalmSlotTurnsBackIntoAFinger) {
  PadSession s(clickpad());
  s.frame(0, down(0, 1, 2000, 3000) + fingers(0, 1))
      .type(100)
      .frame(110, move(0, 2010, 3000) + Events{abs(abs::mtToolType, mt_tool::finger)})
      .frame(120, up(0) + fingers(1, 0));
  EXPECT_FALSE(s.wrote(ev::abs, abs::mtToolType, mt_tool::finger));
  s.frame(700, down(0, 2, 2500, 3000) + fingers(0, 1));
  EXPECT_TRUE(s.lastFrameHas(ev::abs, abs::mtToolType, mt_tool::finger));
  EXPECT_FALSE(s.clone().palm(0));
  EXPECT_EQ(s.filter().counters().contactsPalmed, 1u);
}

// New contacts inside the window with the cursor left free.
struct BeginCase {
  const char* name;
  TouchpadSettings settings;
  bool restingFinger;  // a finger visible before the window, in slot 0
  int together;        // fingers that begin at 100 ms, from slot 1 on
  bool hidden;
};

TEST(TouchpadOpening, NewContactsWithTheCursorFree) {
  const std::vector<BeginCase> cases{
      {"one alone: tap-proof", with(false, true), false, 1, false},
      {"two together: a scroll in the making", with(false, true), false, 2, true},
      {"one beside a visible finger", with(false, true), true, 1, true},
      {"scrolls allowed: beside a finger", with(false, false), true, 1, false},
  };
  for (const BeginCase& c : cases) {
    SCOPED_TRACE(c.name);
    PadSession s(clickpad(), c.settings);
    int shown = 0;
    if (c.restingFinger) {
      s.frame(0, down(0, 1, 2000, 3000) + fingers(0, 1)).type(50);
      shown = 1;
    } else {
      s.type(50);
    }
    Events begins;
    for (int i = 0; i < c.together; ++i) begins = begins + down(shown + i, 10 + i, 3000, 3000);
    s.frame(100, begins + fingers(shown, shown + c.together));
    EXPECT_EQ(s.clone().shows(shown), !c.hidden);
    EXPECT_EQ(s.clone().toolFingers(), c.hidden ? shown : shown + c.together);
    // Visible ones are tap-proof: a quick lift waits.
    Events ups;
    for (int i = 0; i < c.together; ++i) ups = ups + up(shown + i);
    s.frame(150, ups + fingers(shown + c.together, shown));
    EXPECT_EQ(s.clone().shows(shown), !c.hidden);
    s.until(351);
    EXPECT_FALSE(s.clone().shows(shown));
    EXPECT_EQ(protocolProblems(s.output(), 2, 4), "");
  }
}

// Where a palm means nothing, contacts freeze: no axis moves, and each is lifted once it is no
// longer young.
TEST(TouchpadFreezing, SemiMtAndSlotlessPads) {
  {
    SCOPED_TRACE("semi-mt: frozen, lifted at 250 ms of age");
    PadSession s(semiMtPad());
    s.frame(0, down(0, 1, 2000, 3000) + fingers(0, 1)).type(100).frame(112, move(0, 2100, 3100));
    EXPECT_TRUE(s.lastFrame().empty());
    EXPECT_FALSE(s.wrote(ev::abs, abs::mtToolType, mt_tool::palm));
    s.until(249);
    EXPECT_TRUE(s.clone().shows(0));
    s.until(260);
    EXPECT_FALSE(s.clone().shows(0));
    EXPECT_EQ(s.frameTimes().back(), PadSession::us(250));
    EXPECT_EQ(s.clone().key(btn::touch), 0);
    s.frame(300, move(0, 2200, 3200)).frame(400, up(0) + fingers(1, 0));
    EXPECT_EQ(s.frameTimes().size(), 2u) << "the rest of it is hidden";
    EXPECT_EQ(protocolProblems(s.output(), 2, 4), "");
  }
  {
    SCOPED_TRACE("semi-mt: an old contact is lifted in the frame that freezes it");
    PadSession s(semiMtPad());
    s.frame(0, down(0, 1, 2000, 3000) + fingers(0, 1)).type(400).frame(412, move(0, 2100, 3100));
    EXPECT_TRUE(s.lastFrameHas(ev::abs, abs::mtTrackingId, -1));
    EXPECT_FALSE(s.lastFrameHas(ev::abs, abs::x, 2100));
  }
  {
    SCOPED_TRACE("no slots: frozen, its end held, then lifted");
    PadSession s(padWithoutSlots());
    s.frame(0, fingers(0, 1) + at(100, 200)).type(100).frame(112, at(150, 250));
    EXPECT_TRUE(s.lastFrame().empty());
    s.frame(150, fingers(1, 0));
    EXPECT_EQ(s.clone().key(btn::touch), 1) << "its end waits";
    s.until(300);
    EXPECT_EQ(s.clone().key(btn::touch), 0);
    EXPECT_EQ(s.clone().key(btn::toolFinger), 0);
    EXPECT_EQ(s.frameTimes().back(), PadSession::us(250));
  }
  {
    SCOPED_TRACE("no slots: an old contact's lift waits while the finger beyond it is young");
    // Lowering the count ends the newest finger for libinput, not the old contact.
    DeviceDescription pad = padWithoutSlots();
    addKeys(pad, {btn::toolTripleTap, btn::toolQuadTap});
    TouchpadSettings settings;
    settings.windowMs = 250;
    PadSession s(pad, settings);
    s.frame(0, fingers(0, 1) + at(100, 200))
        .frame(500, fingers(1, 2))
        .type(500.5)
        .frame(501, fingers(2, 3));
    EXPECT_EQ(s.clone().toolFingers(), 2);
    s.until(749);
    EXPECT_EQ(s.clone().toolFingers(), 2);
    s.until(760);
    EXPECT_EQ(s.clone().key(btn::touch), 0);
    EXPECT_EQ(s.clone().toolFingers(), 0);
    EXPECT_EQ(s.frameTimes().back(), PadSession::us(750));
    s.stop();
    EXPECT_TRUE(nothingStuck(s.clone()));
    EXPECT_EQ(checkerProblems(pad, s), "");
  }
  {
    SCOPED_TRACE("no slots: a lift that waited goes in the frame that ends the young finger");
    TouchpadSettings settings;
    settings.windowMs = 250;
    PadSession s(padWithoutSlots(), settings);
    s.frame(0, fingers(0, 1) + at(100, 200))
        .frame(4, fingers(1, 2))
        .type(5)
        .frame(192, fingers(2, 1))
        .key(193, key::leftShift, 1)
        .frame(197, fingers(1, 2))
        .frame(381, fingers(2, 1));
    EXPECT_EQ(s.clone().key(btn::touch), 0);
    EXPECT_EQ(s.frameTimes().back(), PadSession::us(381));
    s.stop();
    EXPECT_EQ(checkerProblems(padWithoutSlots(), s), "");
  }
  {
    SCOPED_TRACE("no slots: hidden in the window, positions with the next visible contact");
    PadSession s(padWithoutSlots());
    s.frame(0, fingers(0, 1) + at(100, 200)).frame(20, fingers(1, 0));
    s.type(100).frame(150, fingers(0, 1) + at(300, 400)).frame(160, at(310, 410));
    EXPECT_EQ(s.clone().key(btn::touch), 0);
    EXPECT_EQ(s.clone().singleTouch[abs::x], 100);
    s.frame(700, fingers(1, 0)).frame(800, fingers(0, 1));
    EXPECT_EQ(s.clone().key(btn::touch), 1);
    EXPECT_EQ(s.clone().singleTouch[abs::x], 310);
    EXPECT_EQ(s.clone().singleTouch[abs::y], 410);
  }
}

// Where contacts freeze, the clone's single-touch position stays put while every visible contact
// is frozen; a finger beyond the slots that is then shown, as it begins with Shift held or as a
// passing click reveals it, brings the pad's position with it.
struct ShownAmongFrozenCase {
  const char* name;
  DeviceDescription pad;
  void (*play)(PadSession&);
};

TEST(TouchpadFreezing, FingerBeyondTheSlotsShownAmongFrozenOnes) {
  const std::vector<ShownAmongFrozenCase> cases{
      {"no slots: a second finger begins with Shift held", padWithoutSlots(),
       [](PadSession& s) {
         s.frame(0, fingers(0, 1) + at(100, 200))
             .type(100)
             .key(105, key::leftShift, 1)
             .frame(112, at(150, 250))
             .frame(120, fingers(1, 2) + at(400, 300));
       }},
      {"semi-mt: a hidden third finger is revealed by a click with Shift held", semiMtPad(),
       [](PadSession& s) {
         s.frame(0, down(0, 1, 2000, 3000) + down(1, 2, 3000, 3000) + fingers(0, 2))
             .type(100)
             .frame(112, move(0, 2010, 3000))
             .frame(120, fingers(2, 3) + at(2020, 3010))
             .key(125, key::leftShift, 1)
             .frame(130, press() + at(400, 300));
       }},
  };
  for (const ShownAmongFrozenCase& c : cases) {
    SCOPED_TRACE(c.name);
    PadSession s(c.pad);
    c.play(s);
    EXPECT_TRUE(s.lastFrameHas(ev::abs, abs::x, 400));
    EXPECT_TRUE(s.lastFrameHas(ev::abs, abs::y, 300));
    s.stop();
    EXPECT_EQ(checkerProblems(c.pad, s), "");
  }
}

// Fingers beyond the two slots exist only in BTN_TOOL_*'s count.
TEST(TouchpadSlotless, MoreFingersThanSlots) {
  {
    SCOPED_TRACE("three and four fingers on two slots, the rest begun in the window");
    PadSession s(clickpad());
    s.frame(0, down(0, 1, 2000, 3000) + down(1, 2, 3000, 3000) + fingers(0, 2))
        .type(100)
        .frame(150, fingers(2, 3))
        .frame(160, fingers(3, 4));
    EXPECT_EQ(s.clone().toolFingers(), 2);
    EXPECT_TRUE(s.clone().palm(0) && s.clone().palm(1));
    s.frame(170, fingers(4, 2)).frame(180, up(0) + up(1) + fingers(2, 0));
    EXPECT_EQ(s.clone().key(btn::touch), 0);
    EXPECT_EQ(s.clone().toolFingers(), 0);
    EXPECT_EQ(s.filter().counters().contactsSeen, 4u);
    EXPECT_EQ(s.filter().counters().contactsHidden, 2u);
    EXPECT_EQ(protocolProblems(s.output(), 2, 4), "");
  }
  {
    SCOPED_TRACE("a third finger beside two hidden ones is hidden after the window");
    PadSession s(clickpad());
    s.type(0)
        .frame(50, down(0, 1, 2000, 3000) + down(1, 2, 3000, 3000) + fingers(0, 2))
        .frame(600, fingers(2, 3));
    EXPECT_EQ(s.clone().key(btn::touch), 0);
    EXPECT_EQ(s.clone().toolFingers(), 0);
  }
  {
    SCOPED_TRACE("a count the filter wrote before the pad ever sent it is cleared in turn");
    PadSession s(clickpad());
    s.type(0)
        .frame(10, down(1, 1, 3000, 3000) + fingers(0, 1))
        .frame(600, down(0, 2, 2000, 3000) + fingers(1, 3))
        .frame(610, fingers(3, 2));
    EXPECT_EQ(s.clone().toolFingers(), 1);
    EXPECT_EQ(s.clone().key(btn::toolDoubleTap), 0);
    EXPECT_EQ(protocolProblems(s.output(), 2, 4), "");
  }
  {
    SCOPED_TRACE("a count the filter wrote is lowered in the pad's first frame to send it");
    PadSession s(clickpad());
    s.frame(0, down(0, 1, 2000, 3000) + down(1, 2, 3000, 3000) + fingers(0, 2))
        .type(0.5)
        .frame(1, up(1) + down(1, 3, 3100, 3000))
        .frame(2, up(0) + fingers(2, 1));
    EXPECT_EQ(s.clone().key(btn::touch), 0);
    EXPECT_EQ(s.clone().toolFingers(), 0);
    s.stop();
    EXPECT_TRUE(nothingStuck(s.clone()));
    EXPECT_EQ(checkerProblems(clickpad(), s), "");
  }
  {
    SCOPED_TRACE("a count the pad never sent is lowered once nothing is hidden any more");
    PadSession s(clickpad());
    s.frame(0, down(0, 1, 2000, 3000) + down(1, 2, 3000, 3000) + fingers(0, 2))
        .type(0.5)
        .frame(1, fingers(2, 3))
        .frame(3, up(0))
        .frame(4, fingers(3, 2))
        .frame(16, up(1) + fingers(2, 0));
    EXPECT_EQ(s.clone().key(btn::touch), 0);
    EXPECT_EQ(s.clone().toolFingers(), 0);
    s.stop();
    EXPECT_EQ(checkerProblems(clickpad(), s), "");
  }
  {
    SCOPED_TRACE("a third finger outside the window passes as the pad sends it");
    PadSession s(clickpad());
    s.frame(0, down(0, 1, 2000, 3000) + down(1, 2, 3000, 3000) + fingers(0, 2))
        .frame(20, fingers(2, 3))
        .frame(30, fingers(3, 4))
        .frame(40, fingers(4, 2));
    EXPECT_EQ(s.output(), s.input());
  }
  {
    SCOPED_TRACE("a frozen third finger is lifted from the count at 250 ms of age");
    PadSession s(clickpad());
    s.frame(0, down(0, 1, 2000, 3000) + down(1, 2, 3000, 3000) + fingers(0, 2))
        .frame(20, fingers(2, 3))
        .type(100)
        .frame(110, move(0, 2010, 3000));
    EXPECT_EQ(s.clone().toolFingers(), 3);
    s.until(300);
    EXPECT_EQ(s.clone().toolFingers(), 2);
    EXPECT_EQ(s.frameTimes().back(), PadSession::us(270));
  }
  {
    SCOPED_TRACE("a held finger's lift waits for the place a new finger took on the count");
    PadSession s(padWithoutSlots());
    s.frame(0, at(100, 200) + fingers(0, 1))
        .frame(500, fingers(1, 2))
        .type(500.5)
        .frame(501, fingers(2, 1))  // the second finger is frozen: its end waits until 750 ms
        .key(501.5, key::rightMeta, 1)
        .frame(502, fingers(1, 0) + press())
        .frame(503, at(300, 200) + fingers(0, 1));  // shown: a modifier is held
    EXPECT_EQ(s.clone().toolFingers(), 2);
    s.until(752);
    EXPECT_EQ(s.clone().toolFingers(), 2) << "the count rose at 503 ms: its place is young";
    s.stop();
    EXPECT_EQ(s.frameTimes().back(), PadSession::us(753));
    EXPECT_EQ(checkerProblems(padWithoutSlots(), s), "");
  }
}

// A palm that ends while a hidden finger beyond the slots begins leaves the other palm visible at
// both ends of the frame: the single-touch axes pass. Only a frame with hidden contacts and no
// visible one at its start or at its end, or one where every visible contact is frozen, drops
// them.
struct PalmEndCase {
  const char* name;
  TouchpadSettings settings;
  double frameMs;
  int shownFingers;  // BTN_TOOL_* on the clone after the frame
};

TEST(TouchpadSlotless, SingleTouchPassesWhileAPalmStays) {
  const std::vector<PalmEndCase> cases{
      {"freeze on, in the window: the third finger is hidden", with(true, true), 150, 1},
      {"freeze on, first frame after the key", with(true, true), 100.5, 1},
      {"freeze off, two fingers made palms: the third is hidden", with(false, true), 150, 1},
      {"freeze on, after the window: the pad's own count passes", with(true, true), 700, 3},
  };
  for (const PalmEndCase& c : cases) {
    SCOPED_TRACE(c.name);
    PadSession s(clickpad(), c.settings);
    s.frame(0, down(0, 1, 2000, 3000) + down(1, 2, 3000, 3000) + fingers(0, 2))
        .type(100)
        .frame(c.frameMs, up(0) +
                              Events{abs(abs::x, 3000), abs(abs::y, 3010), abs(abs::pressure, 40)} +
                              fingers(2, 3));
    EXPECT_TRUE(s.clone().palm(1));
    EXPECT_EQ(s.clone().toolFingers(), c.shownFingers);
    for (const auto& [code, value] :
         {std::pair{abs::x, 3000}, {abs::y, 3010}, {abs::pressure, 40}}) {
      EXPECT_TRUE(s.lastFrameHas(ev::abs, code, value)) << "code " << code;
    }
    s.frame(c.frameMs + 50, up(1) + fingers(3, 1)).frame(c.frameMs + 400, fingers(1, 0)).stop();
    EXPECT_TRUE(nothingStuck(s.clone()));
    EXPECT_EQ(checkerProblems(clickpad(), s), "");
  }
}

// While the fingers outnumber the slots, a slot that ends and begins again within three frames
// is the same finger renumbered.
struct RestartCase {
  const char* name;
  double typedMs;     // the window opens
  double endMs;       // slot 1 ends
  int framesBetween;  // frames between the end and the new id
  bool shownAfter;    // the clone shows slot 1 after the new id
  bool palmAfter;
};

TEST(TouchpadSlotless, SlotRestarts) {
  const std::vector<RestartCase> cases{
      {"a palm restarted in the next frame stays a palm", 100, 300, 0, true, true},
      {"two frames later still continues", 100, 300, 1, true, true},
      {"three frames later is a new contact, hidden", 100, 300, 2, false, false},
      {"a hidden contact restarted after the window stays hidden", 0, 600, 0, false, false},
  };
  for (const RestartCase& c : cases) {
    SCOPED_TRACE(c.name);
    PadSession s(clickpad());
    if (c.typedMs == 0) s.type(0);
    s.frame(10, down(0, 1, 2000, 3000) + down(1, 2, 3000, 3000) + fingers(0, 2))
        .frame(20, fingers(2, 3));
    if (c.typedMs > 0) s.type(c.typedMs);
    s.frame(c.endMs, up(1));
    double t = c.endMs;
    for (int i = 0; i < c.framesBetween; ++i) s.frame(t += 10, move(0, 2000 + i, 3000));
    s.frame(t += 10, down(1, 3, 3100, 3000));
    EXPECT_EQ(s.clone().shows(1), c.shownAfter);
    EXPECT_EQ(s.clone().shows(1) && s.clone().palm(1), c.palmAfter);
    s.frame(t + 10, up(0) + up(1) + fingers(3, 0)).stop();
    EXPECT_EQ(protocolProblems(s.output(), 2, 4), "");
    EXPECT_TRUE(nothingStuck(s.clone()));
  }
}

// A restart of a contact whose end is held continues it: nothing is written for the end or the
// new id.
TEST(TouchpadSlotless, RestartOfAHeldContactContinuesIt) {
  PadSession s(clickpad(), with(false, false));
  s.frame(0, down(0, 1, 2000, 3000) + down(1, 2, 3000, 3000) + fingers(0, 2))
      .frame(10, fingers(2, 3))
      .type(20)
      .frame(100, up(1))
      .frame(110, down(1, 3, 3100, 3000) + move(0, 2050, 3000));
  EXPECT_FALSE(s.wrote(ev::abs, abs::mtTrackingId, -1));
  EXPECT_FALSE(s.wrote(ev::abs, abs::mtTrackingId, 3));
  EXPECT_TRUE(s.lastFrameHas(ev::abs, abs::mtPositionX, 3100));
  s.until(400);
  EXPECT_TRUE(s.clone().shows(1)) << "no held lift stays due";
  s.frame(500, up(0) + up(1) + fingers(3, 0)).stop();
  EXPECT_EQ(checkerProblems(clickpad(), s), "");
}

// A restart the clone sees (the old contact's end was not held) keeps the contact's age too: its
// held end comes when the contact, not the new id, is 250 ms old.
TEST(TouchpadSlotless, RestartedIdKeepsTheContactsAge) {
  PadSession s(clickpad(), with(false, false));
  s.frame(0, down(0, 1, 2000, 3000) + down(1, 2, 3000, 3000) + fingers(0, 2))
      .frame(10, fingers(2, 3))
      .frame(150, up(1) + down(1, 3, 3100, 3000))
      .type(160)
      .frame(200, up(1));
  EXPECT_TRUE(s.wrote(ev::abs, abs::mtTrackingId, 3));
  EXPECT_TRUE(s.clone().shows(1)) << "tap-proof: its end waits";
  s.until(300);
  EXPECT_FALSE(s.clone().shows(1));
  EXPECT_EQ(s.frameTimes().back(), PadSession::us(250));
  s.frame(400, up(0) + fingers(3, 0)).stop();
  EXPECT_EQ(checkerProblems(clickpad(), s), "");
}

// The stop marks palms and releases in one frame, then lifts, late enough that nothing taps.
TEST(TouchpadStop, ContactsDownAtTheStop) {
  {
    SCOPED_TRACE("clickpad: palms with the release, then the lifts at the same time");
    PadSession s(clickpad());
    s.frame(0, down(0, 1, 2000, 3000) + down(1, 2, 3000, 3000) + fingers(0, 2))
        .frame(50, press())
        .stop();
    const CloneModel clone = s.clone();
    EXPECT_TRUE(nothingStuck(clone));
    EXPECT_EQ(s.frameTimes(), (std::vector<std::int64_t>{0, 50'000, 50'000, 50'000}));
    EXPECT_EQ(protocolProblems(s.output(), 2, 4), "");
  }
  {
    SCOPED_TRACE("semi-mt: a young contact's lift waits until it is 250 ms old");
    PadSession s(semiMtPad());
    s.frame(100, down(0, 1, 2000, 3000) + fingers(0, 1)).frame(150, move(0, 2010, 3000)).stop();
    EXPECT_TRUE(nothingStuck(s.clone()));
    EXPECT_FALSE(s.wrote(ev::abs, abs::mtToolType, mt_tool::palm));
    EXPECT_EQ(s.frameTimes().back(), PadSession::us(350));
  }
  {
    SCOPED_TRACE("a held end and a tap-proof contact at the stop");
    PadSession s(clickpad(), with(false, false));
    s.type(0)
        .frame(10, down(0, 1, 2000, 3000) + fingers(0, 1))
        .frame(50, up(0) + down(1, 2, 3000, 3000))
        .stop();
    EXPECT_TRUE(nothingStuck(s.clone()));
    EXPECT_EQ(protocolProblems(s.output(), 2, 4), "");
  }
  {
    SCOPED_TRACE(
        "a hidden finger revealed as the newest lifts: read from the clone, its place "
        "rose at 2 ms, so the lift waits until 252 ms, not until the finger is old");
    PadSession s(clickpad());
    s.frame(0, down(0, 1, 2000, 3000) + down(1, 2, 3000, 3000) + fingers(0, 2))
        .type(0.5)
        .frame(1, fingers(2, 3))  // hidden
        .key(1.5, key::leftMeta, 1)
        .frame(2, fingers(3, 4))  // shown: a modifier is held
        .frame(3, fingers(4, 3) + press())
        .stop();
    EXPECT_TRUE(nothingStuck(s.clone()));
    EXPECT_EQ(s.frameTimes().back(), PadSession::us(252));
    EXPECT_EQ(checkerProblems(clickpad(), s), "");
  }
  {
    SCOPED_TRACE("nothing down: the stop writes nothing");
    PadSession s(clickpad());
    s.frame(0, down(0, 1, 2000, 3000) + fingers(0, 1)).frame(300, up(0) + fingers(1, 0));
    const std::size_t before = s.output().size();
    s.stop();
    EXPECT_EQ(s.output().size(), before);
  }
}

// A recording that begins mid-contact: slot data before any id is a contact down all along,
// visible and old; a button whose first event is a release was down on the clone too.
TEST(TouchpadStart, RecordingBeginsMidContact) {
  PadSession s(clickpad(), with(false, false));
  s.frame(0, move(0, 2000, 3000) + release()).type(10).frame(20, up(0) + fingers(1, 0));
  EXPECT_EQ(s.output(), s.input()) << "old, so not tap-proof: its lift passes";
  EXPECT_EQ(s.filter().counters().contactsSeen, 1u);

  PadSession slotless(padWithoutSlots());
  slotless.frame(0, at(100, 200)).type(10).frame(20, fingers(1, 0)).stop();
  EXPECT_EQ(slotless.output(), slotless.input());
}

}  // namespace
}  // namespace touchmute::touchpad::testing
