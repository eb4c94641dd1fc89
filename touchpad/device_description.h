// What an input device says of itself: identity, properties, the codes it sends and its absolute
// axes. The filter learns the pad from it; readers fill it from a recording's description and
// the daemon from the device.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <string>

#include "touchpad/input_codes.h"

namespace touchmute::touchpad {

struct AbsAxis {
  std::int32_t value = 0;
  std::int32_t minimum = 0;
  std::int32_t maximum = 0;
  std::int32_t fuzz = 0;
  std::int32_t flat = 0;
  std::int32_t resolution = 0;

  friend bool operator==(const AbsAxis&, const AbsAxis&) = default;
};

struct DeviceDescription {
  std::string name;
  std::uint16_t bustype = 0;
  std::uint16_t vendor = 0;
  std::uint16_t product = 0;
  std::uint16_t version = 0;
  std::bitset<prop::count> properties;
  // codes[type] holds the codes of that type the device sends; bit `type` of codes[ev::syn]
  // says the device sends the type at all, as the kernel's EV_SYN bitmap does.
  std::array<std::bitset<0x300>, ev::count> codes;
  std::array<AbsAxis, abs::count> axes;

  bool has(std::uint16_t type, std::uint16_t code) const {
    return type < ev::count && code < 0x300 && codes[type].test(code);
  }
  bool hasProperty(std::uint16_t p) const { return p < prop::count && properties.test(p); }
  // Number of slots: ABS_MT_SLOT's maximum + 1, or 0 on a pad without slots.
  int slotCount() const { return has(ev::abs, abs::mtSlot) ? axes[abs::mtSlot].maximum + 1 : 0; }

  friend bool operator==(const DeviceDescription&, const DeviceDescription&) = default;
};

}  // namespace touchmute::touchpad
