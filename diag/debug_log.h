// The trace facility: one line per call to a log under /tmp, only while a flag file exists
// there, and at most 50,000 lines per run.
#pragma once

#include <cstdint>
#include <string_view>

#include "diag/number_text.h"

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

// The two halves of every call, for debugLogComposed below.
namespace debug_log_detail {
// Asks once whether the flag file exists; a yes within the cap counts the line.
bool acceptLine();
// Writes a line accepted a moment ago.
void writeAccepted(std::string_view message);
}  // namespace debug_log_detail

// For a message that costs more to build than the flag check: `compose(LineBuffer&)` fills it
// in only once the line is sure to be written. Traced events arrive by the hundred a second
// with the log off, and then they pay for the one flag check alone.
template <typename Compose>
void debugLogComposed(Compose&& compose) {
  if (!debug_log_detail::acceptLine()) return;
  LineBuffer message;
  compose(message);
  debug_log_detail::writeAccepted(message.view());
}

}  // namespace touchmute
