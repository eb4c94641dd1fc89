// Plays understood console commands on a simulated desktop: the user's hands on the devices,
// the menu, the system's permissions, tap and login-item service, another process writing the
// settings store. Answers (`cursor`, `icon`, `login`, `defaults read`, the menu, `help`) go to
// the desktop's output, in order with everything else it prints.
#pragma once

#include <optional>
#include <string>

#include "platform/sim/console/console_command.h"
#include "platform/sim/desktop.h"

namespace touchmute::sim {

class ConsolePlayer final {
 public:
  explicit ConsolePlayer(SimDesktop& desktop) : desktop_(desktop) {}
  ConsolePlayer(const ConsolePlayer&) = delete;
  ConsolePlayer& operator=(const ConsolePlayer&) = delete;

  // Plays the command, then runs what is already due without letting time pass. The error when
  // the desktop refuses it (an unknown menu title, a disabled item), having changed nothing.
  std::optional<std::string> play(const Command& command);

  // Chooses "Quit TouchMute", as `quit` and the end of input do.
  void quit();

 private:
  std::optional<std::string> playMenu(const Command& command);
  std::optional<std::string> playInput(const Command& command);
  void playSystem(const Command& command);
  void playDefaults(const Command& command);
  void printDefault(const std::string& key, const StoredEntry& entry);
  SimPointer& pointer(PointerDevice device);

  SimDesktop& desktop_;
};

}  // namespace touchmute::sim
