// Small pads with streams a correct filter could write for them, shared by the checker's
// tests: each is the pad, its input, a valid output and where the stop begins in it.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "tests/touchpad_checker/stream_builder.h"

namespace touchmute::touchpad_checker::test {

struct Scenario {
  DeviceDescription pad;
  std::vector<InputEvent> input;
  std::vector<InputEvent> output;
  std::optional<std::size_t> stopBegin;
};

// A clickpad with two slots: a finger rests, clicks, a second finger comes and goes, all lift.
inline std::vector<InputEvent> twoFingerClickInput() {
  return StreamBuilder()
      .frame(0,
             {id(10), x(1000), key(btn::touch, 1), key(btn::toolFinger, 1), absolute(abs::x, 1000)})
      .frame(10, {x(1010)})
      .frame(20, {msc(20)})
      .frame(50, {key(btn::left, 1)})
      .frame(100, {key(btn::left, 0)})
      .frame(300, {slot(1), id(11), x(2000), key(btn::toolFinger, 0), key(btn::toolDoubleTap, 1)})
      .frame(400, {id(-1), key(btn::toolDoubleTap, 0), key(btn::toolFinger, 1)})
      .frame(500, {slot(0), id(-1), key(btn::touch, 0), key(btn::toolFinger, 0)})
      .build();
}

// Passed through unchanged.
inline Scenario passThrough() {
  const auto input = twoFingerClickInput();
  return {padWith(2, 4), input, input, std::nullopt};
}

// The second finger hidden: its frames, left empty, are not written.
inline Scenario secondFingerHidden() {
  Scenario s = passThrough();
  std::erase_if(s.output,
                [](const InputEvent& e) { return e.timeUs == 300000 || e.timeUs == 400000; });
  return s;
}

// A young contact at the stop: marked a palm in the first stop frame, lifted in the second.
inline Scenario youngPalmAtStop() {
  Scenario s;
  s.pad = padWith(2, 4);
  s.input = StreamBuilder()
                .frame(0, {id(7), x(1000), key(btn::touch, 1), key(btn::toolFinger, 1)})
                .frame(50, {x(1100)})
                .build();
  s.output = s.input;
  s.stopBegin = s.output.size();
  const auto stop = StreamBuilder()
                        .frame(50, {palm()})
                        .frame(50, {id(-1), key(btn::touch, 0), key(btn::toolFinger, 0)})
                        .build();
  s.output.insert(s.output.end(), stop.begin(), stop.end());
  return s;
}

// A pad without slots whose contact is frozen: lifted by the filter in a frame of its own once
// 250 ms old, the rest of it hidden.
inline Scenario frozenWithoutSlots() {
  Scenario s;
  s.pad = padWith(0, 1, false);
  s.input = StreamBuilder()
                .frame(0, {key(btn::touch, 1), key(btn::toolFinger, 1), absolute(abs::x, 100)})
                .frame(100, {absolute(abs::x, 110)})
                .frame(300, {absolute(abs::x, 120)})
                .frame(600, {key(btn::touch, 0), key(btn::toolFinger, 0)})
                .build();
  s.output = StreamBuilder()
                 .frame(0, {key(btn::touch, 1), key(btn::toolFinger, 1), absolute(abs::x, 100)})
                 .frame(250, {key(btn::touch, 0), key(btn::toolFinger, 0)})
                 .build();
  return s;
}

// Three fingers on two slots: the third is slotless, told only by BTN_TOOL_TRIPLETAP.
inline Scenario slotlessThirdFinger() {
  Scenario s;
  s.pad = padWith(2, 3);
  s.input =
      StreamBuilder()
          .frame(0, {id(1), x(1000), slot(1), id(2), x(2000), key(btn::touch, 1),
                     key(btn::toolDoubleTap, 1)})
          .frame(20, {key(btn::toolDoubleTap, 0), key(btn::toolTripleTap, 1)})
          .frame(400, {key(btn::toolTripleTap, 0), key(btn::toolDoubleTap, 1)})
          .frame(500, {id(-1), slot(0), id(-1), key(btn::touch, 0), key(btn::toolDoubleTap, 0)})
          .build();
  s.output = s.input;
  return s;
}

// A frozen slotless finger whose own end is held back while a slotted finger lifts: the count
// falls with the slot, and the held finger goes at the stop once 250 ms old.
inline Scenario slotlessHeldWhileASlotLifts() {
  Scenario s;
  s.pad = padWith(2, 3);
  s.input = StreamBuilder()
                .frame(0, {id(1), x(1000), slot(1), id(2), x(2000), key(btn::touch, 1),
                           key(btn::toolTripleTap, 1)})
                .frame(1, {key(btn::toolTripleTap, 0), key(btn::toolDoubleTap, 1)})
                .frame(2, {slot(0), id(-1), key(btn::toolDoubleTap, 0), key(btn::toolFinger, 1)})
                .build();
  s.output =
      StreamBuilder()
          .frame(0, {id(1), x(1000), slot(1), id(2), x(2000), key(btn::touch, 1),
                     key(btn::toolTripleTap, 1)})
          .frame(2, {slot(0), id(-1), key(btn::toolTripleTap, 0), key(btn::toolDoubleTap, 1)})
          .build();
  s.stopBegin = s.output.size();
  const auto stop =
      StreamBuilder()
          .frame(250, {slot(1), id(-1), key(btn::touch, 0), key(btn::toolDoubleTap, 0)})
          .build();
  s.output.insert(s.output.end(), stop.begin(), stop.end());
  return s;
}

// A slotted finger lifts while the count still says three, and the count follows a frame later:
// the pad's own lowering of the count ends no young finger of the filter's.
inline Scenario countFollowsASlotsEnd() {
  Scenario s;
  s.pad = padWith(2, 3);
  s.input = StreamBuilder()
                .frame(0, {id(1), x(1000), slot(1), id(2), x(2000), key(btn::touch, 1),
                           key(btn::toolDoubleTap, 1)})
                .frame(1, {key(btn::toolDoubleTap, 0), key(btn::toolTripleTap, 1)})
                .frame(3, {slot(0), id(-1)})
                .frame(4, {key(btn::toolTripleTap, 0), key(btn::toolDoubleTap, 1)})
                .frame(16, {slot(1), id(-1), key(btn::touch, 0), key(btn::toolDoubleTap, 0)})
                .build();
  s.output = s.input;
  return s;
}

// A slotted finger lifts as the count falls from three to two, leaving one slot contact: the
// count tells no finger beyond the slots, so the stop lifts the palm at once.
inline Scenario countWithinSlotsAtTheStop() {
  Scenario s;
  s.pad = padWith(2, 3);
  s.input = StreamBuilder()
                .frame(0, {id(1), x(1000), slot(1), id(2), x(2000), key(btn::touch, 1),
                           key(btn::toolTripleTap, 1)})
                .frame(1, {slot(0), id(-1), key(btn::toolTripleTap, 0), key(btn::toolDoubleTap, 1)})
                .build();
  s.output = s.input;
  s.stopBegin = s.output.size();
  const auto stop = StreamBuilder()
                        .frame(1, {slot(1), palm()})
                        .frame(1, {id(-1), key(btn::touch, 0), key(btn::toolDoubleTap, 0)})
                        .build();
  s.output.insert(s.output.end(), stop.begin(), stop.end());
  return s;
}

// Three fingers on two slots; slot 1 restarts at 150 ms (id 3 passes), the pad lifts it at 200 ms
// and the filter holds that end: the restarted contact keeps its age from 0 ms, so the held end
// is due at 250 ms, though the clone saw id 3 only 100 ms before.
inline Scenario restartedIdLiftedWhenItsContactIsOld() {
  // The pad's stream with slot 1's last end at `endMs`.
  const auto stream = [](std::int64_t endMs) {
    return StreamBuilder()
        .frame(0, {id(1), x(1000), slot(1), id(2), x(2000), key(btn::touch, 1),
                   key(btn::toolDoubleTap, 1)})
        .frame(10, {key(btn::toolDoubleTap, 0), key(btn::toolTripleTap, 1)})
        .frame(150, {id(-1), id(3), x(2100)})
        .frame(endMs, {id(-1)})
        .frame(400, {slot(0), id(-1), key(btn::touch, 0), key(btn::toolTripleTap, 0)})
        .build();
  };
  Scenario s;
  s.pad = padWith(2, 3);
  s.input = stream(200);
  s.output = stream(250);
  return s;
}

// A SEMI_MT pad: an old contact in slot 0 and a young one in slot 1 are frozen when the window
// opens; the old one is lifted at once, in the frame where the pad ends the young one, whose
// end is held until it is 250 ms old.
inline Scenario frozenLiftBesideAHeldEnd() {
  Scenario s;
  s.pad = padWith(2, 3);
  s.pad.properties.set(touchpad::prop::semiMt);
  const auto start = [] {
    return StreamBuilder()
        .frame(0, {id(1), x(1000), key(btn::touch, 1), key(btn::toolFinger, 1)})
        .frame(1500,
               {slot(1), id(2), x(2000), key(btn::toolFinger, 0), key(btn::toolDoubleTap, 1)});
  };
  s.input =
      start().frame(1501, {id(-1), key(btn::toolDoubleTap, 0), key(btn::toolFinger, 1)}).build();
  s.output =
      start()
          .frame(1501, {slot(0), id(-1), key(btn::toolFinger, 1), key(btn::toolDoubleTap, 0)})
          .build();
  s.stopBegin = s.output.size();
  const auto stop = StreamBuilder()
                        .frame(1750, {slot(1), id(-1), key(btn::touch, 0), key(btn::toolFinger, 0)})
                        .build();
  s.output.insert(s.output.end(), stop.begin(), stop.end());
  return s;
}

// Slot 0 ends and slot 1 gets a new contact as the count falls from three to two; a key makes
// the new contact a palm and the third finger that comes back is hidden, so the count written
// falls to one: no finger beyond the slots was shown, so nothing young is lifted.
inline Scenario countFallsWithinTheSlots() {
  Scenario s;
  s.pad = padWith(2, 3);
  const auto start = [] {
    return StreamBuilder()
        .frame(0, {id(1), x(1000), slot(1), id(2), x(2000), key(btn::touch, 1),
                   key(btn::toolTripleTap, 1)})
        .frame(1, {slot(0), id(-1), slot(1), id(-1), id(3), x(2100), key(btn::toolTripleTap, 0),
                   key(btn::toolDoubleTap, 1)});
  };
  s.input = start().frame(2, {key(btn::toolDoubleTap, 0), key(btn::toolTripleTap, 1)}).build();
  s.output =
      start().frame(2, {palm(), key(btn::toolFinger, 1), key(btn::toolDoubleTap, 0)}).build();
  s.stopBegin = s.output.size();
  const auto stop =
      StreamBuilder().frame(2, {id(-1), key(btn::touch, 0), key(btn::toolFinger, 0)}).build();
  s.output.insert(s.output.end(), stop.begin(), stop.end());
  return s;
}

// A pad without slots: the second finger lifts while typing and the filter holds its end, two
// more come hidden and a click reveals them, then the pad lifts the newest. The fall lifts the
// clone's newest too, so the one left of the two began at 3 ms, not 4: lifting it at the stop at
// 253 ms lifts nothing young.
inline Scenario revealedBesideAHeldFinger() {
  Scenario s;
  s.pad = padWith(0, 5);
  const auto start = [] {
    return StreamBuilder()
        .frame(0, {key(btn::touch, 1), key(btn::toolFinger, 1), absolute(abs::x, 1000)})
        .frame(1, {key(btn::toolFinger, 0), key(btn::toolDoubleTap, 1)});
  };
  s.input = start()
                .frame(2, {key(btn::toolDoubleTap, 0), key(btn::toolFinger, 1)})
                .frame(3, {key(btn::toolFinger, 0), key(btn::toolDoubleTap, 1)})
                .frame(4, {key(btn::toolDoubleTap, 0), key(btn::toolTripleTap, 1)})
                .frame(5, {key(btn::left, 1)})
                .frame(6, {key(btn::toolTripleTap, 0), key(btn::toolDoubleTap, 1)})
                .build();
  s.output =
      start()
          .frame(5, {key(btn::left, 1), key(btn::toolDoubleTap, 0), key(btn::toolQuadTap, 1)})
          .frame(6, {key(btn::toolQuadTap, 0), key(btn::toolTripleTap, 1)})
          .build();
  s.stopBegin = s.output.size();
  const auto stop = StreamBuilder()
                        .frame(6, {key(btn::left, 0)})
                        .frame(253, {key(btn::touch, 0), key(btn::toolTripleTap, 0)})
                        .build();
  s.output.insert(s.output.end(), stop.begin(), stop.end());
  return s;
}

// A recording that begins mid-contact: slot data before any tracking id.
inline Scenario begunBeforeTheStream() {
  Scenario s;
  s.pad = padWith(2, 4);
  s.input = StreamBuilder()
                .frame(0, {x(1500)})
                .frame(100, {x(1600)})
                .frame(200, {id(-1), key(btn::touch, 0), key(btn::toolFinger, 0)})
                .build();
  s.output = s.input;
  return s;
}

// BTN_RIGHT's first event is a release: it was down before the stream, on the clone too.
inline Scenario rightButtonDownFromTheStart() {
  Scenario s;
  s.pad = padWith(2, 4, false);
  s.input = StreamBuilder().frame(0, {key(btn::right, 0)}).frame(10, {msc(10)}).build();
  s.output = s.input;
  return s;
}

}  // namespace touchmute::touchpad_checker::test
