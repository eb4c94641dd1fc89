// Installing the active event tap that feeds every listened-to event to the filter.
#include "guard/guard.h"

namespace touchmute {

namespace {

Event* tapCallback(void* /*proxy*/, EventType type, Event* event, void* /*userInfo*/) {
  return Guard::shared().handle(type, event);
}

}  // namespace

EventMask Guard::tapEventMask() {
  EventMask mask = clickDowns.bits() | clickUps.bits() | drags.bits() | gestures.bits();
  for (EventType type : {event_type::keyDown, event_type::scrollWheel, event_type::mouseMoved}) {
    mask |= EventMask{1} << type;
  }
  return mask;
}

bool Guard::install() {
  // A second tap would decide every event twice.
  if (tap_ != nullptr) return true;
  EventTap* created = events_.tapCreate(hidEventTap, headInsertEventTap, eventTapOptionDefault,
                                        tapEventMask(), &tapCallback, nullptr);
  if (created == nullptr) return false;
  tap_ = created;
  events_.addTapToMainRunLoop(created);
  events_.tapEnable(created, true);
  return true;
}

}  // namespace touchmute
