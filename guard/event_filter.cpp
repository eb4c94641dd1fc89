// The decision for every input event the tap sees.
#include "diag/debug_log.h"
#include "diag/number_text.h"
#include "guard/guard.h"
#include "guard/uptime_clock.h"

namespace touchmute {

namespace {

bool isTapDisabled(EventType type) {
  return type == event_type::tapDisabledByTimeout || type == event_type::tapDisabledByUserInput;
}

}  // namespace

Event* Guard::handle(EventType type, Event* event) {
  if (isTapDisabled(type)) {
    if (tap_ != nullptr) events_.tapEnable(tap_, true);
    // Releases may have gone by unseen while the tap was off; a stale entry would drop the
    // drags and release of a later press that passed, stranding its button.
    swallowedButtons_.clear();
    return event;
  }

  if (type == event_type::keyDown) {
    if (makesShortcut(heldModifiers(events_.flags(event)))) return event;
    // Keys typed into an excluded application open no window and begin no freeze.
    if (frontExcluded_) return event;
    lastKey_ = uptime_.uptimeNanos();
    debugLog("key");
    if (enabled() && blockCursor() && tap_ != nullptr) freeze();
    return event;
  }

  const std::int64_t button = events_.integerField(event, event_field::mouseButtonNumber);
  if (clickUps.contains(type)) return swallowedButtons_.erase(button) ? nullptr : event;
  if (drags.contains(type) && swallowedButtons_.contains(button)) return nullptr;
  if (type == event_type::mouseMoved || drags.contains(type) || gestures.contains(type)) {
    traceEvent(type, event);
  }

  const bool press = clickDowns.contains(type);
  if (lastKey_ != 0 && !frontExcluded_ && enabled() && windowOpen()) {
    if (type == event_type::mouseMoved) return holdMove(event);
    if (!makesDeliberate(heldModifiers(events_.flags(event)))) {
      if (press) {
        swallowedButtons_.insert(button);
        ++blockedCount_;
        return nullptr;
      }
      if ((type == event_type::scrollWheel || gestures.contains(type)) && blockScroll()) {
        return nullptr;
      }
    }
  }
  // A press that reaches the applications owns its button again: its drags and release must
  // follow it, whatever an earlier swallowed press left behind.
  if (press) swallowedButtons_.erase(button);
  return event;
}

void Guard::traceEvent(EventType type, Event* event) {
  const bool inWindow = lastKey_ != 0 && windowOpen();
  LineBuffer line;
  line.text("ev type=")
      .unsignedInteger(type)
      .text(" loc=")
      .point(events_.location(event))
      .text(" inWin=")
      .boolean(inWindow)
      .text(" frozen=")
      .boolean(frozenAt_.has_value());
  debugLog(line.view());
}

}  // namespace touchmute
