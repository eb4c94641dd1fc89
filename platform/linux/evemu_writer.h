// Writes evemu's text format: one `E:` line per event, as evemu-record does, and a device's
// description (N:, I:, P:, B:, A: lines) that evemu-device and the readers here take back.
#pragma once

#include <string>

#include "touchpad/device_description.h"
#include "touchpad/input_event.h"

namespace touchmute::linux_input {

void appendEvemuEvent(std::string& out, const touchpad::InputEvent& event);

std::string evemuDescription(const touchpad::DeviceDescription& device);

}  // namespace touchmute::linux_input
