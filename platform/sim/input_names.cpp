/*
 * Translates between the console's words and the numeric buttons, gesture kinds, modifier flags
 * and event types. Two constant tables serve both directions, so a name that is printed also
 * parses back. Lookups by enum index straight into a table, whereas lookups by word search it and
 * return nothing when the word is unknown.
 */
#include "platform/sim/input_names.h"

#include <array>

namespace touchmute::sim {

namespace {

struct GestureEntry {
  GestureKind kind;
  EventType type;
  std::string_view name;
};

// Entries must follow the order of GestureKind, because gestureEventType() and gestureName() use
// the kind as the index: swipe is 5 and finds type 31.
constexpr std::array<GestureEntry, 8> gestures{{
    {GestureKind::rotate, 18, "rotate"},
    {GestureKind::begin, 19, "begin"},
    {GestureKind::end, 20, "end"},
    {GestureKind::gesture, 29, "gesture"},
    {GestureKind::magnify, 30, "magnify"},
    {GestureKind::swipe, 31, "swipe"},
    {GestureKind::smartmagnify, 32, "smartmagnify"},
    {GestureKind::pressure, 34, "pressure"},
}};

constexpr std::array<std::string_view, 3> buttonNames{"left", "right", "other"};

// Numbers 0 and 1 give "left" and "right"; anything else, negative numbers included, gives "other"
// without touching the table.
std::string_view buttonWord(std::int64_t number) {
  return number >= 0 && number < 2 ? buttonNames[static_cast<std::size_t>(number)] : "other";
}

}  // namespace

std::uint32_t buttonNumber(Button button) {
  return static_cast<std::uint32_t>(button);
}

std::string_view buttonName(Button button) {
  return buttonNames[static_cast<std::size_t>(button)];
}

std::optional<Button> parseButton(std::string_view word) {
  for (std::size_t i = 0; i < buttonNames.size(); ++i) {
    if (buttonNames[i] == word) return static_cast<Button>(i);
  }
  return std::nullopt;
}

EventType gestureEventType(GestureKind kind) {
  return gestures[static_cast<std::size_t>(kind)].type;
}

std::string_view gestureName(GestureKind kind) {
  return gestures[static_cast<std::size_t>(kind)].name;
}

std::optional<GestureKind> parseGestureKind(std::string_view word) {
  for (const GestureEntry& entry : gestures) {
    if (entry.name == word) return entry.kind;
  }
  return std::nullopt;
}

std::optional<EventFlags> parseModifiers(std::string_view words) {
  EventFlags flags = 0;
  while (true) {
    // For "cmd+shift", plus is 3, the word is "cmd", and four characters are dropped. The next
    // search finds no plus, so substr takes the whole rest, "shift". An empty input or a trailing
    // plus leaves an empty word, which is rejected; a repeated word just sets its flag again.
    const std::size_t plus = words.find('+');
    const std::string_view word = words.substr(0, plus);
    if (word == "shift") {
      flags |= event_flag::shift;
    } else if (word == "ctrl") {
      flags |= event_flag::control;
    } else if (word == "opt") {
      flags |= event_flag::option;
    } else if (word == "cmd") {
      flags |= event_flag::command;
    } else {
      return std::nullopt;
    }
    if (plus == std::string_view::npos) return flags;
    words.remove_prefix(plus + 1);
  }
}

// The button number matters for the otherMouse types only, where number 1 still prints "right";
// the left and right types already name their button.
std::string eventName(EventType type, std::int64_t buttonNumber) {
  using namespace event_type;
  switch (type) {
    case keyDown:
      return "keydown";
    case keyUp:
      return "keyup";
    case flagsChanged:
      return "flags";
    case mouseMoved:
      return "move";
    case scrollWheel:
      return "scroll";
    case leftMouseDown:
      return "down left";
    case rightMouseDown:
      return "down right";
    case otherMouseDown:
      return std::string("down ") + std::string(buttonWord(buttonNumber));
    case leftMouseUp:
      return "up left";
    case rightMouseUp:
      return "up right";
    case otherMouseUp:
      return std::string("up ") + std::string(buttonWord(buttonNumber));
    case leftMouseDragged:
      return "drag left";
    case rightMouseDragged:
      return "drag right";
    case otherMouseDragged:
      return std::string("drag ") + std::string(buttonWord(buttonNumber));
    default:
      break;
  }
  for (const GestureEntry& entry : gestures) {
    if (entry.type == type) return std::string("gesture ") + std::string(entry.name);
  }
  // Types found in neither the switch nor the gesture table are still printed, by number.
  return "event " + std::to_string(type);
}

}  // namespace touchmute::sim
