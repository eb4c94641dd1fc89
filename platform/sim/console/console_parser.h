// Understands the console's command lines (the words, their numbers and names) without touching
// the desktop, so a line that cannot be understood changes nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/sim/console/console_command.h"
#include "platform/sim/console/console_words.h"

namespace touchmute::sim {

struct ParsedLine {
  std::optional<Command> command;  // none: a blank or comment line, or a line not understood
  std::string error;               // why the line is not understood; empty when it is
};

class CommandParser final {
 public:
  CommandParser() = default;
  CommandParser(const CommandParser&) = delete;
  CommandParser& operator=(const CommandParser&) = delete;

  ParsedLine parse(std::string_view line);

 private:
  LineWords words_;  // kept, so that a line does not allocate its list of words
};

}  // namespace touchmute::sim
