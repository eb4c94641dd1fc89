#include "platform/sim/pointer.h"

#include <cmath>

namespace touchmute::sim {

namespace {

EventType pressType(Button button, bool down) {
  switch (button) {
    case Button::left:
      return down ? event_type::leftMouseDown : event_type::leftMouseUp;
    case Button::right:
      return down ? event_type::rightMouseDown : event_type::rightMouseUp;
    case Button::other:
      break;
  }
  return down ? event_type::otherMouseDown : event_type::otherMouseUp;
}

EventType dragType(Button button) {
  switch (button) {
    case Button::left:
      return event_type::leftMouseDragged;
    case Button::right:
      return event_type::rightMouseDragged;
    case Button::other:
      break;
  }
  return event_type::otherMouseDragged;
}

// The integer delta field of a motion, rounded and kept within range.
std::int64_t deltaField(double delta) {
  if (!(std::fabs(delta) < 9.0e18)) return 0;
  return static_cast<std::int64_t>(std::llround(delta));
}

}  // namespace

void SimPointer::press(Button button, EventFlags mods, bool down) {
  HardwareInput input;
  input.type = pressType(button, down);
  input.flags = mods;
  input.location = screen_.cursor();
  input.button = buttonNumber(button);
  input.device = device_;
  events_.deliver(input);
}

void SimPointer::down(Button button, EventFlags mods) {
  press(button, mods, true);
  loop_.runDue();
}

void SimPointer::up(Button button, EventFlags mods) {
  press(button, mods, false);
  loop_.runDue();
}

void SimPointer::click(Button button, EventFlags mods) {
  press(button, mods, true);
  press(button, mods, false);
  loop_.runDue();
}

void SimPointer::deliverMotion(EventType type, Button button, double dx, double dy,
                               EventFlags mods) {
  const Point cursor = screen_.cursor();
  HardwareInput input;
  input.type = type;
  input.flags = mods;
  input.location = SimScreen::clamp({cursor.x + dx, cursor.y + dy});
  input.button = buttonNumber(button);
  input.deltaX = deltaField(dx);
  input.device = device_;
  events_.deliver(input);
  loop_.runDue();
}

void SimPointer::drag(Button button, double dx, double dy, EventFlags mods) {
  deliverMotion(dragType(button), button, dx, dy, mods);
}

void SimPointer::move(double dx, double dy, EventFlags mods) {
  deliverMotion(event_type::mouseMoved, Button::left, dx, dy, mods);
}

void SimPointer::scroll(double, EventFlags mods) {
  HardwareInput input;
  input.type = event_type::scrollWheel;
  input.flags = mods;
  input.location = screen_.cursor();
  input.device = device_;
  events_.deliver(input);
  loop_.runDue();
}

bool SimPointer::gesture(GestureKind kind, EventFlags mods) {
  if (!gestureDevice_) return false;
  HardwareInput input;
  input.type = gestureEventType(kind);
  input.flags = mods;
  input.location = screen_.cursor();
  input.device = gestureDevice_;
  events_.deliver(input);
  loop_.runDue();
  return true;
}

}  // namespace touchmute::sim
