// One kernel input event as the filter sees it: `struct input_event` without the platform's
// header, its time in microseconds of the device's clock (monotonic on a live device, the
// recording's own on a replay).
#pragma once

#include <cstdint>

namespace touchmute::touchpad {

struct InputEvent {
  std::int64_t timeUs = 0;
  std::uint16_t type = 0;
  std::uint16_t code = 0;
  std::int32_t value = 0;

  friend bool operator==(const InputEvent&, const InputEvent&) = default;
};

}  // namespace touchmute::touchpad
