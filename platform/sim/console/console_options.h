// The command-line options of the simulated desktop: they set up the world before the
// application starts (clock, permissions, bundle path, what the system refuses) and say where
// the console reads its commands.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/sim/desktop.h"

namespace touchmute::sim {

struct ConsoleOptions {
  enum class Action : std::uint8_t { run, help, version, error };

  Action action = Action::run;
  std::string error;                      // with Action::error: one line, what was wrong
  SimDesktop::Options desktop;            // real time unless --virtual-time
  std::optional<std::string> scriptPath;  // none: standard input
  bool echo = false;                      // print each input line before playing it
};

// Reads the arguments that follow the program's name. `--help` and `--version` end the reading.
ConsoleOptions parseConsoleOptions(std::span<const char* const> arguments);

// The usage text, several lines, each ending in a line feed.
std::string_view consoleUsage();

}  // namespace touchmute::sim
