// One device's recording as read from a file: what the device says of itself and the events it
// sent, each with the line it was read from, so every refusal can name its line.
#pragma once

#include <string>
#include <vector>

#include "touchpad/device_description.h"
#include "touchpad/input_event.h"

namespace touchmute::linux_input {

struct Recording {
  std::string file;
  // The description, when the file holds one, and the line it begins on.
  bool described = false;
  touchpad::DeviceDescription description;
  int descriptionLine = 0;
  std::vector<touchpad::InputEvent> events;
  std::vector<int> eventLines;  // eventLines[i] is the line of events[i]
  int lastLine = 0;             // the file's last line, for refusals about the whole file
};

}  // namespace touchmute::linux_input
