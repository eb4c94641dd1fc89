// The refusals every recording is held to, whatever its format: events the kernel could never
// have sent, or a stream the filter could not follow. Codes the description does not advertise,
// and values outside their axis's range, are accepted: real pads send them.
#pragma once

#include "platform/linux/recording.h"
#include "touchpad/device_description.h"

namespace touchmute::linux_input {

// Throws RecordingError at the first event that breaks a rule. `device` is the description the
// events are read against (a touchpad's may come from another file); `allowEmpty` spares a
// recording read only for its description.
void checkEvents(const Recording& recording, const touchpad::DeviceDescription& device,
                 bool allowEmpty = false);

// A touchpad must report BTN_TOUCH; `from` is the recording that holds the description.
void checkTouchpadDescription(const Recording& from);

}  // namespace touchmute::linux_input
