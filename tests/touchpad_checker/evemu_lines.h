// A small reader of evemu text for the checker's tests: a description's N:, I:, P:, B: and A:
// lines and the E: event lines, with no error handling beyond what a known-good file needs.
#pragma once

#include <string>
#include <vector>

#include "touchpad/device_description.h"
#include "touchpad/input_event.h"

namespace touchmute::touchpad_checker {

struct EvemuText {
  touchpad::DeviceDescription description;
  std::vector<touchpad::InputEvent> events;
};

// Reads the lines of `path` into `into` (a description file and an events file add up).
// Returns false if the file cannot be read.
bool readEvemuFile(const std::string& path, EvemuText& into);

}  // namespace touchmute::touchpad_checker
