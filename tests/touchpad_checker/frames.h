// A stream of input events cut into its frames, and the words the checker's reports use for
// events and times, so every report names a frame the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "touchpad/input_event.h"

namespace touchmute::touchpad_checker {

using touchpad::InputEvent;

// One frame: events [begin, end) of its stream, the last of them its SYN_REPORT.
struct FrameSpan {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::int64_t timeUs = 0;  // the SYN_REPORT's
};

struct SplitStream {
  std::vector<FrameSpan> frames;
  // Events after the last SYN_REPORT, which no frame holds.
  std::size_t unendedBegin = 0;
  bool hasUnended = false;
};

SplitStream splitFrames(std::span<const InputEvent> events);

bool isSynReport(const InputEvent& event);

// "12.034500" (seconds.microseconds, as evemu writes times).
std::string timeText(std::int64_t timeUs);

// "ABS_MT_TRACKING_ID" for the codes a touchpad sends, "type:code" in hex for the rest.
std::string codeText(std::uint16_t type, std::uint16_t code);

// "ABS_MT_TRACKING_ID 117" for the codes a touchpad sends, hex codes for the rest.
std::string eventText(const InputEvent& event);

// Finger counts of BTN_TOOL_FINGER ... BTN_TOOL_QUINTTAP: 1 to 5, 0 for any other code.
int toolFingers(std::uint16_t code);
std::uint16_t toolCode(int fingers);

}  // namespace touchmute::touchpad_checker
