// The words the simulated desktop uses for input: pointer buttons, gesture kinds, modifier
// keys and the names events are printed under.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "guard/event_services.h"

namespace touchmute::sim {

enum class Button : std::uint8_t { left = 0, right = 1, other = 2 };

enum class GestureKind : std::uint8_t {
  rotate,
  begin,
  end,
  gesture,
  magnify,
  swipe,
  smartmagnify,
  pressure,
};

std::uint32_t buttonNumber(Button button);
std::string_view buttonName(Button button);
std::optional<Button> parseButton(std::string_view word);

EventType gestureEventType(GestureKind kind);
std::string_view gestureName(GestureKind kind);
std::optional<GestureKind> parseGestureKind(std::string_view word);

// `+`-joined words from shift, ctrl, opt, cmd ("cmd+shift"); nothing when a word is unknown or
// empty.
std::optional<EventFlags> parseModifiers(std::string_view words);

// How an event of this type (and, for presses, releases and drags, of this button number) is
// printed: "keydown", "down left", "drag other", "move", "scroll", "gesture swipe", ...
std::string eventName(EventType type, std::int64_t buttonNumber);

}  // namespace touchmute::sim
