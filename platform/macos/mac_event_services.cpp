#include "platform/macos/mac_event_services.h"

#include <utility>

#include "platform/macos/cf_ref.h"
#include "platform/macos/handles.h"

namespace touchmute::macos {

namespace {

Point pointOf(CGPoint point) {
  return Point{point.x, point.y};
}

}  // namespace

// The core's numbers are CoreGraphics's own: tap location 0 is kCGHIDEventTap and 1
// kCGSessionEventTap, placement 0 kCGHeadInsertEventTap, options 0 kCGEventTapOptionDefault (an
// active filter), and the mask has bit t set for event type t (CGEventMaskBit). The location is
// passed through as the core chose it. The reference page still says that only root may tap at
// the HID level; should the system refuse that (null) to a process trusted for Accessibility,
// the guard asks again at the session level, which such a process may always tap.
static_assert(hidEventTap == kCGHIDEventTap);
static_assert(sessionEventTap == kCGSessionEventTap);
static_assert(headInsertEventTap == kCGHeadInsertEventTap);
static_assert(eventTapOptionDefault == kCGEventTapOptionDefault);

EventTap* MacEventServices::tapCreate(std::uint32_t location, std::uint32_t placement,
                                      std::uint32_t options, EventMask mask, TapCallback callback,
                                      void* userInfo) {
  auto holder = std::make_unique<EventTapHolder>(callback, userInfo);
  if (!holder->create(static_cast<CGEventTapLocation>(location),
                      static_cast<CGEventTapPlacement>(placement),
                      static_cast<CGEventTapOptions>(options), mask)) {
    return nullptr;
  }
  EventTap* tap = toCore(holder->port());
  taps_.push_back(std::move(holder));
  return tap;
}

void MacEventServices::addTapToMainRunLoop(EventTap* tap) {
  for (const auto& holder : taps_) {
    if (holder->port() == toCF(tap)) holder->addToMainRunLoop();
  }
}

void MacEventServices::tapEnable(EventTap* tap, bool enable) {
  CGEventTapEnable(toCF(tap), enable);
}

EventFlags MacEventServices::flags(const Event* event) {
  return CGEventGetFlags(toCG(event));
}

std::int64_t MacEventServices::integerField(const Event* event, EventField field) {
  return CGEventGetIntegerValueField(toCG(event), static_cast<CGEventField>(field));
}

Point MacEventServices::location(const Event* event) {
  return pointOf(CGEventGetLocation(toCG(event)));
}

void MacEventServices::retain(Event* event) {
  CFRetain(toCG(event));
}

void MacEventServices::release(Event* event) {
  CFRelease(toCG(event));
}

std::optional<Point> MacEventServices::cursorPosition() {
  // An event created with no source carries the current cursor position (Create rule).
  const CFRef<CGEventRef> now(CGEventCreate(nullptr));
  if (!now) return std::nullopt;
  return pointOf(CGEventGetLocation(now.get()));
}

// After a warp the system suppresses local mouse events for a short interval (a quarter of a
// second by default), which would leave the cursor stuck for that long after a thaw. The remedy
// chosen is to re-associate the mouse with the cursor right after each warp, which ends that
// suppression: relied on as the established remedy, although Apple's reference pages do not say
// it. It acts on the warp just made and only restores the default association (connected),
// which the program never changes. The other remedy, a suppression interval of 0, is documented
// for an event source and the events posted through it, not for warps.
void MacEventServices::warpCursor(Point to) {
  CGWarpMouseCursorPosition(CGPointMake(to.x, to.y));
  CGAssociateMouseAndMouseCursorPosition(true);
}

bool MacEventServices::anyPointerButtonDown() {
  constexpr std::uint32_t buttonCount = 32;
  for (std::uint32_t button = 0; button < buttonCount; ++button) {
    if (CGEventSourceButtonState(kCGEventSourceStateHIDSystemState,
                                 static_cast<CGMouseButton>(button))) {
      return true;
    }
  }
  return false;
}

// Create rule for the source and for the events below: the core releases each with
// `sourceRelease` or `release`. A null source is allowed by every creation call.
EventSource* MacEventServices::sourceCreate(std::int32_t stateId) {
  return toCore(CGEventSourceCreate(static_cast<CGEventSourceStateID>(stateId)));
}

void MacEventServices::sourceRelease(EventSource* source) {
  if (source != nullptr) CFRelease(toCG(source));
}

Event* MacEventServices::createKeyboardEvent(EventSource* source, std::uint16_t virtualKey,
                                             bool down) {
  return toCore(CGEventCreateKeyboardEvent(toCG(source), static_cast<CGKeyCode>(virtualKey), down));
}

Event* MacEventServices::createMouseEvent(EventSource* source, EventType type, Point at,
                                          std::uint32_t button) {
  return toCore(CGEventCreateMouseEvent(toCG(source), static_cast<CGEventType>(type),
                                        CGPointMake(at.x, at.y),
                                        static_cast<CGMouseButton>(button)));
}

void MacEventServices::setIntegerField(Event* event, EventField field, std::int64_t value) {
  CGEventSetIntegerValueField(toCG(event), static_cast<CGEventField>(field), value);
}

// Posting does not consume the event; the caller still releases it.
void MacEventServices::post(std::uint32_t tapLocation, Event* event) {
  CGEventPost(static_cast<CGEventTapLocation>(tapLocation), toCG(event));
}

}  // namespace touchmute::macos
