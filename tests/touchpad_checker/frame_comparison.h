// Comparing two outputs of a filter. Outside exact pass-through, order inside a frame is free,
// so frames compare as the state changes the kernel would deliver: per slot and code, the value
// each changes to, with unchanged values and empty frames dropped and ABS_MT_SLOT staged. Exact
// pass-through compares event for event.
#pragma once

#include <compare>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "touchpad/device_description.h"
#include "touchpad/input_event.h"

namespace touchmute::touchpad_checker {

struct StateChange {
  std::uint16_t type = 0;
  std::uint16_t code = 0;
  int slot = -1;  // the slot of slot data, -1 for the rest
  std::int32_t value = 0;

  friend auto operator<=>(const StateChange&, const StateChange&) = default;
};

struct FrameChanges {
  std::int64_t timeUs = 0;
  std::vector<StateChange> changes;  // sorted; EV_MSC values are kept as they come

  friend bool operator==(const FrameChanges&, const FrameChanges&) = default;
};

// The frames libinput would read from what was written to `clone`, as state changes.
std::vector<FrameChanges> stateChangesOf(const touchpad::DeviceDescription& clone,
                                         std::span<const touchpad::InputEvent> written);

std::string changesText(const FrameChanges& frame);

// The differences between two outputs as the kernel would deliver them, frame by frame (empty
// when libinput would read the same).
std::vector<std::string> compareAsKernelDelivers(const touchpad::DeviceDescription& clone,
                                                 std::span<const touchpad::InputEvent> expected,
                                                 std::span<const touchpad::InputEvent> actual);

// The first difference of two streams, event for event (empty when they are equal).
std::vector<std::string> compareExactly(std::span<const touchpad::InputEvent> expected,
                                        std::span<const touchpad::InputEvent> actual);

}  // namespace touchmute::touchpad_checker
