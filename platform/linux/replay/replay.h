// The replay: the touchpad recording's frames and the keyboards' keys, merged by time, through
// the filter, as the clone's stream in evemu E: lines with the pad recording's own timestamps.
// Everything is read and checked before the first line is written, so a refused input leaves
// standard output empty.
#pragma once

#include <string>

#include "platform/linux/replay/replay_options.h"
#include "touchpad/filter_counters.h"

namespace touchmute::linux_input {

struct ReplayRun {
  std::string output;  // the clone's events, one E: line each
  touchpad::FilterCounters counters;
};

// Throws CommandLineError for a file that cannot be read and RecordingError for one refused.
ReplayRun runReplay(const ReplayOptions& options);

// The clone's description in evemu text, for --print-desc.
std::string cloneDescriptionText(const ReplayOptions& options);

// `frames in=N out=N; contacts seen=N hidden=N palmed=N; presses seen=N swallowed=N`
std::string summaryLine(const touchpad::FilterCounters& counters);

}  // namespace touchmute::linux_input
