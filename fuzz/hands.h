// What the fuzzed user's hands hold. The HID system knows pointer buttons by number, whichever
// device they come from, so this user, like a real one, never holds the same button on two
// devices at once and lets go of a button on the device that pressed it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace touchmute::fuzz {

enum class Device : std::uint8_t { trackpad, mouse };

// Left, right and other: button numbers 0, 1 and 2.
inline constexpr int buttonCount = 3;

class Hands final {
 public:
  std::optional<Device> holder(int button) const { return held_.at(button); }
  bool anyHeld() const {
    for (const auto& device : held_) {
      if (device) return true;
    }
    return false;
  }
  void press(int button, Device device) { held_.at(button) = device; }
  void release(int button) { held_.at(button).reset(); }

 private:
  std::array<std::optional<Device>, buttonCount> held_{};
};

}  // namespace touchmute::fuzz
