// Whether anything touches the pad or holds one of its buttons, followed event by event from
// what the kernel held when the pad was opened. The pad is grabbed only when it is quiet, so
// that no contact or press begun for libinput is cut in two.
#pragma once

#include <bitset>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/linux/daemon/device_host.h"
#include "touchpad/input_event.h"

namespace touchmute::daemon {

class PadActivity final {
 public:
  explicit PadActivity(const DeviceState& state);
  void apply(std::span<const touchpad::InputEvent> events);
  bool quiet() const { return keysDown_.none() && activeSlots() == 0; }

 private:
  int activeSlots() const;
  std::bitset<0x300> keysDown_;  // BTN_TOUCH, BTN_TOOL_* and the buttons
  std::vector<std::int32_t> trackingIds_;
  std::size_t slot_ = 0;
};

}  // namespace touchmute::daemon
