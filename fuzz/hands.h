// What the fuzzed user's hands hold, device by device. A user may hold the same button on both
// devices at once (a palm on the trackpad while the mouse drags); a hand presses only a button
// its device does not hold, and lets go only of one it holds.
#pragma once

#include <array>
#include <cstdint>

namespace touchmute::fuzz {

enum class Device : std::uint8_t { trackpad, mouse };

// Left, right and other: button numbers 0, 1 and 2.
inline constexpr int buttonCount = 3;

class Hands final {
 public:
  bool holds(Device device, int button) const { return held_.at(index(device)).at(button); }
  bool anyHolds(int button) const {
    return holds(Device::trackpad, button) || holds(Device::mouse, button);
  }
  // The buttons either hand holds, as a mask of button numbers.
  std::uint32_t heldMask() const {
    std::uint32_t mask = 0;
    for (int button = 0; button < buttonCount; ++button) {
      if (anyHolds(button)) mask |= 1u << button;
    }
    return mask;
  }
  void press(Device device, int button) { held_.at(index(device)).at(button) = true; }
  void release(Device device, int button) { held_.at(index(device)).at(button) = false; }

 private:
  static std::size_t index(Device device) { return device == Device::mouse ? 1 : 0; }

  std::array<std::array<bool, buttonCount>, 2> held_{};
};

}  // namespace touchmute::fuzz
