/*
 * Writes each message as a line stamped with the time: acceptLine spends one line of the run's cap
 * before writeAccepted builds the text, and both work from the setup that useDebugLog installed
 * last.
 */
#include "diag/debug_log.h"

#include <string>

#include "diag/debug_log_files.h"

namespace touchmute {

std::int64_t debugLines = 0;

namespace {

DebugLogSetup setup;

void writeLine(std::string_view line) {
  if (!setup.files->appendToExisting(setup.logPath, line))
    setup.files->createWith(setup.logPath, line);
}

}  // namespace

void useDebugLog(const DebugLogSetup& newSetup) {
  setup = newSetup;
}

void debugLog(std::string_view message) {
  if (!debug_log_detail::acceptLine()) return;
  debug_log_detail::writeAccepted(message);
}

namespace debug_log_detail {

bool acceptLine() {
  // The null test comes first because a default setup has no clock either, and writeAccepted uses
  // the clock unchecked.
  if (setup.files == nullptr || !setup.files->exists(setup.flagPath)) return false;
  if (debugLines >= debugLineCap) return false;
  ++debugLines;
  return true;
}

void writeAccepted(std::string_view message) {
  LineBuffer line;
  line.number(setup.clock->secondsSince1970()).text(" ");
  // The extra 1 is the newline, which LineBuffer would silently cut if stamp and message already
  // filled it.
  if (line.view().size() + message.size() + 1 <= LineBuffer::capacity) {
    writeLine(line.text(message).text("\n").view());
    return;
  }
  // Longer than any line the program writes itself; only then is the heap worth it.
  std::string longLine(line.view());
  longLine.append(message).push_back('\n');
  writeLine(longLine);
}

}  // namespace debug_log_detail

}  // namespace touchmute
