// Installing the active event tap that feeds every listened-to event to the filter.
#include "diag/debug_log.h"
#include "guard/accessibility_trust.h"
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

EventTap* Guard::createTap(std::uint32_t location) {
  return events_.tapCreate(location, headInsertEventTap, eventTapOptionDefault, tapEventMask(),
                           &tapCallback, nullptr);
}

bool Guard::install() {
  // A second tap would decide every event twice.
  if (tap_ != nullptr) return true;
  std::uint32_t location = hidEventTap;
  EventTap* created = createTap(location);
  // Apple's reference still says only root may tap where HID events enter the window server.
  // Should a system hold to that, a trusted process may still tap where they enter the login
  // session: the same hardware and posted events, just after the HID level.
  if (created == nullptr && trust_ != nullptr && trust_->isProcessTrusted()) {
    location = sessionEventTap;
    created = createTap(location);
  }
  if (created == nullptr) return false;
  tap_ = created;
  events_.addTapToMainRunLoop(created);
  events_.tapEnable(created, true);
  debugLog(location == hidEventTap ? "tap at hid" : "tap at session");
  return true;
}

}  // namespace touchmute
