// Recordings read from disk, in either format (evemu text or `libinput record` YAML, told apart
// by their first line), with every refusal applied: the touchpad's, with its description from
// the file itself or from a separate description file, and the keyboards'.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/linux/recording.h"
#include "touchpad/device_description.h"

namespace touchmute::linux_input {

// A file that could not be opened or read at all: a command-line error, not a recording's.
class UnreadableFile final : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Every device of the file, read but not yet checked.
std::vector<Recording> readRecordingFile(const std::string& path);

struct TouchpadRecording {
  touchpad::DeviceDescription description;
  Recording recording;
};

// The pad's events, read against `descriptionPath`'s description when given (it wins over one
// inside the file). `descriptionOnly` accepts a file without events, for --print-desc.
TouchpadRecording readTouchpad(const std::string& path,
                               const std::optional<std::string>& descriptionPath,
                               bool descriptionOnly = false);

// Every device of a keyboard file, each checked against its own description.
std::vector<Recording> readKeyboards(const std::string& path);

}  // namespace touchmute::linux_input
