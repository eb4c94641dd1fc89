// The console of the simulated desktop: the user's hands and eyes. It reads commands line by
// line, plays each on the desktop and prints what the user would see on standard output; a line
// it cannot understand or play is reported on standard error as "error: line N: WHAT" and the
// run goes on. At the end of input it quits the application as the user would.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>

#include "platform/sim/console/console_input.h"
#include "platform/sim/console/console_parser.h"
#include "platform/sim/console/console_player.h"
#include "platform/sim/desktop.h"

namespace touchmute::sim {

class Console final {
 public:
  // Reads commands from `inputFd` (not owned); prints to `out`, reports errors to `errors`. With
  // `echo`, each line of input is printed before it is played, so a script's output reads as a
  // transcript: its comments, then each command above what became of it.
  Console(SimDesktop& desktop, int inputFd, std::FILE* out = stdout, std::FILE* errors = stderr,
          bool echo = false);
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Sends the desktop's lines to `out`, each flushed as it comes, and becomes the application's
  // driver: the commands are played once the application has finished launching.
  void install();

 private:
  void drive();
  void handle(const InputLine& line);
  void reportError(std::uint64_t line, std::string_view what);
  void echoLine(std::string_view text);

  SimDesktop& desktop_;
  ConsoleInput input_;
  CommandParser parser_;
  ConsolePlayer player_;
  std::FILE* out_;
  std::FILE* errors_;
  bool echo_;
};

}  // namespace touchmute::sim
