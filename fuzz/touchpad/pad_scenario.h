// A run of the touchpad filter decoded from a fuzz input: a pad's description, the settings at
// the start, and in time order the keys of a few keyboards, the pad's frames, changes of
// settings and the stop. The pad's frames keep a real pad's protocol (slots selected before
// their data, every tracking id ended once, BTN_TOUCH and BTN_TOOL_* agreeing with the fingers,
// slotless fingers beyond the slots, slot restarts), since the filter promises nothing for
// other streams.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "touchpad/device_description.h"
#include "touchpad/input_event.h"
#include "touchpad/touchpad_settings.h"

namespace touchmute::fuzz::touchpad {

using touchmute::touchpad::DeviceDescription;
using touchmute::touchpad::InputEvent;
using touchmute::touchpad::TouchpadSettings;

struct Step {
  enum class Kind { key, frame, settings };
  Kind kind = Kind::frame;
  std::int64_t timeUs = 0;
  int keyboard = 0;                // key
  InputEvent key;                  // key
  std::vector<InputEvent> events;  // frame, SYN_REPORT last
  TouchpadSettings settings;       // settings
};

struct PadScenario {
  DeviceDescription pad;
  TouchpadSettings settings;
  std::vector<Step> steps;
  std::int64_t stopUs = 0;
};

PadScenario decodeScenario(const std::uint8_t* data, std::size_t size);

// The scenario as readable lines: the pad, the settings, then one line a step.
std::string scenarioText(const PadScenario& scenario);

}  // namespace touchmute::fuzz::touchpad
