// Holding the pointer still while the user types: the position is kept, the trackpad is seized,
// moves that still arrive are dropped and the cursor is put back.
#include "diag/debug_log.h"
#include "diag/number_text.h"
#include "guard/guard.h"
#include "guard/retained_event.h"
#include "guard/typing_window.h"

namespace touchmute {

void Guard::freeze() {
  if (!frozenAt_) {
    // With a button held, seizing the trackpad would swallow its release and leave the
    // applications with a drag that never ends.
    if (events_.anyPointerButtonDown()) return;
    // Without a position there is nothing to hold the cursor at.
    const std::optional<Point> position = events_.cursorPosition();
    if (!position) return;
    frozenAt_ = position;
    seizer_.seize();
    debugLogComposed([&](LineBuffer& line) { line.text("freeze at ").point(*position); });
  }
  loop_.invalidate(thaw_);
  thaw_ = loop_.scheduleTimer(windowSeconds(windowMs()), false, [this](TimerId) { unfreeze(); });
}

void Guard::unfreeze() {
  if (thaw_ != 0) {
    loop_.invalidate(thaw_);
    thaw_ = 0;
  }
  if (!frozenAt_) return;
  frozenAt_.reset();
  seizer_.release();
  debugLog("thaw");
}

Event* Guard::holdMove(Event* event) {
  if (!frozenAt_) return event;
  const Point frozen = *frozenAt_;
  ++movesFrozen_;
  const Point heldAt = events_.location(event);
  const Point before = events_.cursorPosition().value_or(Point{});
  events_.warpCursor(frozen);
  // The second look, the possible second warp and the log line wait for the next turn of the
  // loop, so the tap answers at once.
  loop_.async([this, heldAt, before, held = RetainedEvent(events_, event)] {
    followUpMove(heldAt, before, held.get());
  });
  return nullptr;
}

void Guard::followUpMove(Point heldAt, Point before, Event* held) {
  if (!frozenAt_) return;
  const Point frozen = *frozenAt_;
  const Point now = events_.cursorPosition().value_or(Point{});
  const bool atFrozen = now.x == frozen.x && now.y == frozen.y;  // NaN counts as a difference
  if (!atFrozen) events_.warpCursor(frozen);
  debugLogComposed([&](LineBuffer& line) {
    line.text("move ev=")
        .point(heldAt)
        .text(" before=")
        .point(before)
        .text(" frozen=")
        .point(frozen)
        .text(" nextLoop=")
        .point(now)
        .text(" pid=")
        .integer(events_.integerField(held, event_field::sourceUnixProcessId));
  });
}

}  // namespace touchmute
