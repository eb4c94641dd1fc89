/*
 * Turns one hand's presses, motions, scrolls and gestures into HardwareInput records and hands
 * them to the event system. Which buttons are down is kept in the HID system as one bit a button,
 * not here, so the methods ask it before acting. Except for gestures, an action first lets
 * countHeldButtons catch up on held buttons that do not count yet, then delivers its own event. It
 * ends with a single runDue, after its last event.
 */
#include "platform/sim/pointer.h"

#include <cmath>

namespace touchmute::sim {

namespace {

// The order in which a motion is named after the buttons held.
constexpr Button motionOrder[] = {Button::left, Button::right, Button::other};

std::uint32_t bitOf(Button button) {
  return 1u << buttonNumber(button);
}

// With several buttons held, the first in motionOrder names the drag: left and right together give
// a left drag.
std::optional<Button> firstHeld(std::uint32_t buttons) {
  for (const Button button : motionOrder) {
    if ((buttons & bitOf(button)) != 0) return button;
  }
  return std::nullopt;
}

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
  // The negated test also catches NaN, which fails every comparison; llround has no defined result
  // for NaN or for values beyond 64 bits. In range, 2.5 becomes 3 and -2.5 becomes -3.
  if (!(std::fabs(delta) < 9.0e18)) return 0;
  return static_cast<std::int64_t>(std::llround(delta));
}

}  // namespace

bool SimPointer::holds(Button button) const {
  return (hid_.buttonsHeld(device_) & bitOf(button)) != 0;
}

void SimPointer::deliverButton(Button button, EventFlags mods, bool down) {
  HardwareInput input;
  input.type = pressType(button, down);
  input.flags = mods;
  input.location = screen_.cursor();
  input.button = buttonNumber(button);
  input.device = device_;
  events_.deliver(input);
}

void SimPointer::countHeldButtons(EventFlags mods, std::optional<Button> input) {
  // While the device is seized its buttons stay uncounted, so there is nothing to catch up on
  // until it is let go.
  if (hid_.isSeized(device_)) return;
  const std::uint32_t uncounted = hid_.buttonsUncounted(device_);
  for (const Button button : motionOrder) {
    if ((uncounted & bitOf(button)) == 0 || button == input) continue;
    // The press is delivered only when countButton reports a change; if another device already
    // holds the button down, it counts silently.
    if (hid_.countButton(device_, buttonNumber(button))) deliverButton(button, mods, true);
  }
}

void SimPointer::changeButton(Button button, EventFlags mods, bool down) {
  // A release leaves its own button out, or an uncounted button would make a press just before
  // going up. A press needs no exception, because the callers have checked that this device does
  // not hold the button.
  countHeldButtons(mods, down ? std::nullopt : std::optional<Button>(button));
  const bool seized = hid_.isSeized(device_);
  const bool changed = down ? hid_.pressButton(device_, buttonNumber(button))
                            : hid_.releaseButton(device_, buttonNumber(button));
  if (changed || seized) {
    deliverButton(button, mods, down);
  } else {
    events_.reportMerged(pressType(button, down), buttonNumber(button));
  }
}

bool SimPointer::down(Button button, EventFlags mods) {
  if (holds(button)) return false;
  changeButton(button, mods, true);
  loop_.runDue();
  return true;
}

bool SimPointer::up(Button button, EventFlags mods) {
  if (!holds(button)) return false;
  changeButton(button, mods, false);
  loop_.runDue();
  return true;
}

bool SimPointer::click(Button button, EventFlags mods) {
  if (holds(button)) return false;
  // Both halves are delivered before runDue, so no queued work runs between press and release.
  changeButton(button, mods, true);
  changeButton(button, mods, false);
  loop_.runDue();
  return true;
}

void SimPointer::motion(double dx, double dy, EventFlags mods) {
  countHeldButtons(mods);
  // A seized device's motion is named by its own buttons; any other by the system's.
  const std::uint32_t buttons =
      hid_.isSeized(device_) ? hid_.buttonsHeld(device_) : hid_.mergedButtons();
  const std::optional<Button> dragged = firstHeld(buttons);
  const Point cursor = screen_.cursor();
  HardwareInput input;
  input.type = dragged ? dragType(*dragged) : event_type::mouseMoved;
  input.flags = mods;
  // Only the location is clamped; the delta keeps the whole motion. At x 1440 a dx of 10 reports x
  // 1440 with a deltaX of 10.
  input.location = SimScreen::clamp({cursor.x + dx, cursor.y + dy});
  input.button = buttonNumber(dragged.value_or(Button::left));
  input.deltaX = deltaField(dx);
  input.device = device_;
  events_.deliver(input);
  loop_.runDue();
}

bool SimPointer::drag(Button button, double dx, double dy, EventFlags mods) {
  if (!holds(button)) return false;
  motion(dx, dy, mods);
  return true;
}

void SimPointer::move(double dx, double dy, EventFlags mods) {
  motion(dx, dy, mods);
}

void SimPointer::scroll(double, EventFlags mods) {
  countHeldButtons(mods);
  HardwareInput input;
  input.type = event_type::scrollWheel;
  input.flags = mods;
  input.location = screen_.cursor();
  input.device = device_;
  events_.deliver(input);
  loop_.runDue();
}

bool SimPointer::gesture(GestureKind kind, EventFlags mods) {
  // Gestures come from their own device and skip countHeldButtons, so they never make a held
  // button count again.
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
