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
