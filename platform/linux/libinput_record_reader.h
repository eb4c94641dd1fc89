// Reads `libinput record`'s YAML, version 1: one Recording for each device of the file, with its
// evdev description and its evdev events (libinput's own events in the file are skipped). Times
// in such a file are already relative to one start shared by all its devices.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/recording.h"

namespace touchmute::linux_input {

std::vector<Recording> readLibinputRecord(const std::string& file, std::string_view text);

}  // namespace touchmute::linux_input
