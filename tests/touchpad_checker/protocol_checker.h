// Checks what a touchpad filter wrote to the pad's clone against the pad's own stream: the
// protocol a clone must keep whatever the filter decided, so that nothing sticks and libinput
// never reads a click, tap or finger the user did not make. Each violation is one readable line
// naming the output frame's time and what broke.
//
// Output frames are matched to input frames by time: a frame stamped with an input frame's time
// is that frame's image, one stamped between input frames is a lift of the filter's own, and
// the stop's frames close the stream. Input frames must have rising times, as a real pad's do.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "touchpad/device_description.h"
#include "touchpad/input_event.h"

namespace touchmute::touchpad_checker {

struct CheckOptions {
  // Index into the output of the first event the stop wrote. Unset: output frames that come
  // after every input frame's turn, stamped at or after the last input frame, are the stop's.
  std::optional<std::size_t> stopBegin;
  // The output ends with a stop, so nothing may be left down on the clone.
  bool stopped = true;
};

std::vector<std::string> checkProtocol(const touchpad::DeviceDescription& pad,
                                       std::span<const touchpad::InputEvent> input,
                                       std::span<const touchpad::InputEvent> output,
                                       const CheckOptions& options = {});

// The highest finger count among the BTN_TOOL_* codes the pad advertises (0 for none).
int highestToolFingers(const touchpad::DeviceDescription& pad);

// Whether the clone made from `pad` takes the event: the pad's codes, and ABS_MT_TOOL_TYPE on a
// pad with slots.
bool cloneAdvertises(const touchpad::DeviceDescription& pad, std::uint16_t type,
                     std::uint16_t code);

}  // namespace touchmute::touchpad_checker
