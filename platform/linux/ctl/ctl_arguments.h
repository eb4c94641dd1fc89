// touchmutectl's command line: what it was asked, its help texts, and a mistake told in one
// line with a hint, the way systemctl and nmcli answer one.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/daemon/control_protocol.h"

namespace touchmute::daemon {

// What touchmutectl was asked on its command line.
struct CtlCommand {
  enum class Verb { request, show, toggle, monitor, doctor, devices, hold, help, version };
  Verb verb = Verb::request;
  std::string request;            // the line to send, for request (and test, reload)
  std::string shown;              // for show: the status field printed (windowMs, blockCursor, ...)
  bool json = false;              // status --json, monitor --json
  bool follow = false;            // monitor --follow: wait for the daemon when it goes away
  std::string topic;              // for help: the command asked about, or empty for all
  std::vector<std::string> held;  // for hold: the command and its arguments
  std::string socketPath = defaultSocketPath;
};

// touchmutectl's arguments, without the program name; nullopt with `error` set to one line on
// bad usage (without the program's name or the hint, which the caller adds).
std::optional<CtlCommand> parseCtlArguments(std::span<const std::string_view> arguments,
                                            std::string& error);

// The whole usage, or one command's; nullopt for a command that does not exist.
std::optional<std::string> ctlHelp(std::string_view topic);

// The known command nearest to `word`, when one is near enough to be a typing slip.
std::optional<std::string> nearestCommand(std::string_view word);

}  // namespace touchmute::daemon
