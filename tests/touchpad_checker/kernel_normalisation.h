// What the kernel delivers to libinput from what a filter writes to the uinput clone: codes the
// clone does not advertise are ignored, unchanged key and axis values are dropped, ABS_MT_SLOT is
// staged until data for that slot changes, and a frame left with nothing but its SYN_REPORT is
// not delivered. Timestamps stay the writer's (the kernel would re-stamp them). Fuzz is not
// applied, so two outputs compare on what they wrote.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <span>
#include <vector>

#include "touchpad/device_description.h"
#include "touchpad/input_codes.h"
#include "touchpad/input_event.h"

namespace touchmute::touchpad_checker {

// The clone a filter makes of `pad`: the pad itself, with ABS_MT_TOOL_TYPE up to at least
// MT_TOOL_PALM on a pad with slots.
touchpad::DeviceDescription cloneOf(const touchpad::DeviceDescription& pad);

// The input core's view of one device.
struct KernelDeviceState {
  std::bitset<0x300> keys;
  std::array<std::int32_t, touchpad::abs::count> axes{};
  std::vector<std::array<std::int32_t, touchpad::abs::count>> slots;
  int stagedSlot = 0;
  int deliveredSlot = 0;
};

// A fresh device: keys up, axes at the description's values, every slot without a contact.
KernelDeviceState freshKernelState(const touchpad::DeviceDescription& clone);

std::vector<touchpad::InputEvent> normaliseLikeKernel(const touchpad::DeviceDescription& clone,
                                                      std::span<const touchpad::InputEvent> written,
                                                      KernelDeviceState& state);
std::vector<touchpad::InputEvent> normaliseLikeKernel(
    const touchpad::DeviceDescription& clone, std::span<const touchpad::InputEvent> written);

}  // namespace touchmute::touchpad_checker
