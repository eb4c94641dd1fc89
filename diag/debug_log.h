// The trace facility: one line per call to a log under /tmp, only while a flag file exists
// there, and at most 50,000 lines per run.
#pragma once

#include <cstdint>
#include <string_view>

namespace touchmute {

class DebugLogFiles;
class WallClock;

// Lines accepted during this run.
extern std::int64_t debugLines;

inline constexpr std::int64_t debugLineCap = 50000;

struct DebugLogSetup {
  DebugLogFiles* files = nullptr;
  WallClock* clock = nullptr;
  const char* flagPath = "/tmp/touchmute-debug";
  const char* logPath = "/tmp/touchmute-debug.log";
};

// Points the log at its file services, clock and paths; until then nothing is logged.
void useDebugLog(const DebugLogSetup& setup);

// Never reports a failure and never throws.
void debugLog(std::string_view message);

}  // namespace touchmute
