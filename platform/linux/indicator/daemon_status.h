// What the indicator needs from the daemon's status answer, read from its JSON. Kept apart
// from the menu so that a daemon answering with more (or fewer) fields than expected is
// handled in one place.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "touchpad/touchpad_settings.h"

namespace touchmute::indicator {

struct DaemonStatus {
  touchpad::TouchpadSettings settings;
  bool hasTouchpad = false;
  bool touchpadGrabbed = false;
  std::string touchpadName;
  std::string touchpadState;  // the daemon's own words for the pad's state, when it gives them
  std::uint64_t clicksSwallowed = 0;
  std::uint64_t contactsHidden = 0;
  bool held = false;  // some client holds the guard off for now
};

// Nullopt when the text is not a status object with the four settings.
std::optional<DaemonStatus> parseDaemonStatus(std::string_view json);

// The daemon's own error, when the text is an error answer ({"error": "..."}).
std::optional<std::string> daemonError(std::string_view json);

}  // namespace touchmute::indicator
