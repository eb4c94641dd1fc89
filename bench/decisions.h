// The decisions measured, one operation each, shared by the timed benchmarks and the
// instruction-count mode so both measure exactly the same work.
#pragma once

#include <cstdint>
#include <string_view>

#include "bench/bench_world.h"
#include "platform/sim/input_names.h"

namespace touchmute::bench {

// The result of one operation, kept from being optimised away; nullptr means dropped.
using DecisionStep = Event* (*)(BenchWorld& world);

struct Decision {
  std::string_view name;      // the benchmark's name
  std::string_view measures;  // what one operation is
  bool freezeCursor;          // the world it runs in
  bool expectDropped;         // what the (last) decision of one operation answers
  DecisionStep step;
};

// Held moves queue one follow-up each; this many at most wait before they are run.
inline constexpr std::uint64_t followUpBatch = 1024;

namespace steps {

inline Event* pressInWindow(BenchWorld& w) {
  return w.guard().handle(event_type::leftMouseDown, w.events().press);
}
inline Event* pressReleaseInWindow(BenchWorld& w) {
  w.guard().handle(event_type::leftMouseDown, w.events().press);
  return w.guard().handle(event_type::leftMouseUp, w.events().release);
}
inline Event* scrollInWindow(BenchWorld& w) {
  return w.guard().handle(event_type::scrollWheel, w.events().scroll);
}
inline Event* moveTraced(BenchWorld& w) {
  return w.guard().handle(event_type::mouseMoved, w.events().move);
}
inline Event* moveTracedWhole(BenchWorld& w) {
  return w.guard().handle(event_type::mouseMoved, w.events().moveWhole);
}
inline Event* moveTracedHalf(BenchWorld& w) {
  return w.guard().handle(event_type::mouseMoved, w.events().moveHalf);
}
inline Event* dragTraced(BenchWorld& w) {
  return w.guard().handle(event_type::leftMouseDragged, w.events().drag);
}
inline Event* gestureTraced(BenchWorld& w) {
  return w.guard().handle(sim::gestureEventType(sim::GestureKind::magnify), w.events().gesture);
}
inline Event* heldMove(BenchWorld& w) {
  return w.guard().handle(event_type::mouseMoved, w.events().move);
}
inline Event* keyDownDuringFreeze(BenchWorld& w) {
  return w.guard().handle(event_type::keyDown, w.events().keyDown);
}
inline Event* keyDownBeginsFreezeThenThaw(BenchWorld& w) {
  w.guard().unfreeze();
  return w.guard().handle(event_type::keyDown, w.events().keyDown);
}

}  // namespace steps

inline constexpr Decision decisions[] = {
    {"BM_PressInWindow", "a left press inside the window, swallowed (the button stays swallowed)",
     false, true, &steps::pressInWindow},
    {"BM_PressReleaseInWindow", "a swallowed left press and its swallowed release (a pair)", false,
     true, &steps::pressReleaseInWindow},
    {"BM_ScrollInWindow", "a scroll inside the window, swallowed", false, true,
     &steps::scrollInWindow},
    {"BM_MoveTraced",
     "a pointer move at 1/256 fractions inside the window, no freeze, debug flag absent: passed",
     false, false, &steps::moveTraced},
    {"BM_MoveTracedWhole", "the same move at whole-number coordinates", false, false,
     &steps::moveTracedWhole},
    {"BM_MoveTracedHalf", "the same move at half coordinates", false, false,
     &steps::moveTracedHalf},
    {"BM_DragTraced", "a left drag inside the window, press not swallowed, flag absent: passed",
     false, false, &steps::dragTraced},
    {"BM_GestureTraced", "a magnify gesture inside the window, flag absent: swallowed", false, true,
     &steps::gestureTraced},
    {"BM_HeldMove", "a pointer move during a freeze: held, cursor warped, follow-up queued", true,
     true, &steps::heldMove},
    {"BM_KeyDownDuringFreeze", "a letter key-down during a freeze: the thaw is pushed back", true,
     false, &steps::keyDownDuringFreeze},
    {"BM_KeyDownBeginsFreezeThenThaw",
     "unfreeze(), then a letter key-down that begins a freeze (seizes the trackpad again)", true,
     false, &steps::keyDownBeginsFreezeThenThaw},
};

}  // namespace touchmute::bench
