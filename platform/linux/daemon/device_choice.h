// Which devices the user chose, kept with the settings: the touchpad to guard when it is not the
// built-in one, and one keyboard whose keys open no window (a foot pedal, a macro pad). Both go
// by the kernel's name for the device, as `touchmutectl devices` shows it.
#pragma once

#include <string>

namespace touchmute::daemon {

struct DeviceChoice {
  std::string touchpad;         // empty: the built-in one, or the one --touchpad names
  std::string leftOutKeyboard;  // empty: every keyboard counts
  bool operator==(const DeviceChoice&) const = default;
};

}  // namespace touchmute::daemon
