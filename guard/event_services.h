// The event platform interface: the input-event operations the guard, the freeze and the
// self-test need, over opaque handles, so the logic runs against any platform that offers them.
#pragma once

#include <cstdint>
#include <optional>

#include "guard/modifier_rule.h"

namespace touchmute {

struct Event;        // one input event (CGEvent on macOS)
struct EventTap;     // an installed event tap (CFMachPort on macOS)
struct EventSource;  // a source for synthetic events (CGEventSource on macOS)

using EventType = std::uint32_t;
using EventFlags = std::uint64_t;
using EventField = std::uint32_t;
using EventMask = std::uint64_t;

struct Point {
  double x = 0.0;
  double y = 0.0;
};

namespace event_type {
inline constexpr EventType leftMouseDown = 1;
inline constexpr EventType leftMouseUp = 2;
inline constexpr EventType rightMouseDown = 3;
inline constexpr EventType rightMouseUp = 4;
inline constexpr EventType mouseMoved = 5;
inline constexpr EventType leftMouseDragged = 6;
inline constexpr EventType rightMouseDragged = 7;
inline constexpr EventType keyDown = 10;
inline constexpr EventType keyUp = 11;
inline constexpr EventType flagsChanged = 12;
inline constexpr EventType scrollWheel = 22;
inline constexpr EventType otherMouseDown = 25;
inline constexpr EventType otherMouseUp = 26;
inline constexpr EventType otherMouseDragged = 27;
inline constexpr EventType tapDisabledByTimeout = 0xFFFFFFFEu;
inline constexpr EventType tapDisabledByUserInput = 0xFFFFFFFFu;
}  // namespace event_type

namespace event_field {
inline constexpr EventField mouseButtonNumber = 3;
inline constexpr EventField mouseDeltaX = 4;
inline constexpr EventField sourceUnixProcessId = 41;
}  // namespace event_field

namespace event_flag {
inline constexpr EventFlags shift = 0x20000;
inline constexpr EventFlags control = 0x40000;
inline constexpr EventFlags option = 0x80000;
inline constexpr EventFlags command = 0x100000;
}  // namespace event_flag

// The four flags above, in their order, as the modifier bits every platform shares.
constexpr unsigned heldModifiers(EventFlags flags) {
  return static_cast<unsigned>(flags >> 17) & modifier::all;
}
static_assert(heldModifiers(event_flag::shift) == modifier::shift &&
              heldModifiers(event_flag::control) == modifier::control &&
              heldModifiers(event_flag::option) == modifier::option &&
              heldModifiers(event_flag::command) == modifier::command);

// Tap and posting locations, placements and options, as the platform numbers them.
inline constexpr std::uint32_t hidEventTap = 0;
inline constexpr std::uint32_t sessionEventTap = 1;
inline constexpr std::uint32_t headInsertEventTap = 0;
inline constexpr std::uint32_t eventTapOptionDefault = 0;
inline constexpr std::int32_t hidSystemState = 1;

// Returns the event to pass it on, or nullptr to drop it.
using TapCallback = Event* (*)(void* proxy, EventType type, Event* event, void* userInfo);

class EventServices {
 public:
  virtual ~EventServices() = default;

  // CGEventTapCreate: nullptr when the system refuses (as a rule, no Accessibility permission).
  virtual EventTap* tapCreate(std::uint32_t location, std::uint32_t placement,
                              std::uint32_t options, EventMask mask, TapCallback callback,
                              void* userInfo) = 0;
  // CFMachPortCreateRunLoopSource, then CFRunLoopAddSource on the main run loop, common modes.
  virtual void addTapToMainRunLoop(EventTap* tap) = 0;
  virtual void tapEnable(EventTap* tap, bool enable) = 0;

  virtual EventFlags flags(const Event* event) = 0;
  virtual std::int64_t integerField(const Event* event, EventField field) = 0;
  virtual Point location(const Event* event) = 0;
  virtual void retain(Event* event) = 0;
  virtual void release(Event* event) = 0;

  // An event created with no source, its location taken and the event released: the cursor
  // position now, or nothing when the platform gives no event.
  virtual std::optional<Point> cursorPosition() = 0;
  // CGWarpMouseCursorPosition: moves the cursor without an event; the result is not reported.
  virtual void warpCursor(Point to) = 0;
  // CGEventSourceButtonState with the HID system state, for any of buttons 0 to 31.
  virtual bool anyPointerButtonDown() = 0;

  // Synthetic input, for the self-test. Creation may give nullptr.
  virtual EventSource* sourceCreate(std::int32_t stateId) = 0;
  virtual void sourceRelease(EventSource* source) = 0;
  virtual Event* createKeyboardEvent(EventSource* source, std::uint16_t virtualKey, bool down) = 0;
  virtual Event* createMouseEvent(EventSource* source, EventType type, Point at,
                                  std::uint32_t button) = 0;
  virtual void setIntegerField(Event* event, EventField field, std::int64_t value) = 0;
  virtual void post(std::uint32_t tapLocation, Event* event) = 0;
};

}  // namespace touchmute
