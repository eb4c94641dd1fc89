// The four settings of the Linux filter, with the macOS program's names, meanings and defaults.
#pragma once

#include <cstdint>

namespace touchmute::touchpad {

struct TouchpadSettings {
  bool enabled = true;
  std::int64_t windowMs = 500;
  bool blockScroll = true;
  bool blockCursor = true;  // "Also Freeze Cursor"

  friend bool operator==(const TouchpadSettings&, const TouchpadSettings&) = default;
};

}  // namespace touchmute::touchpad
