// touchmutectl hold: a command run with TouchMute held off. The hold is the connection itself,
// so it ends when the command does, or when touchmutectl is killed, and never outlives both.
#pragma once

#include <string>
#include <vector>

namespace touchmute::daemon {

// Runs `command` (its program looked up in PATH, no shell) and waits for it. The command's
// exit status, 128 + the signal when a signal ended it, 127 when it cannot be found and 126
// when it cannot be run, with `error` saying why.
int runCommand(const std::vector<std::string>& command, std::string& error);

}  // namespace touchmute::daemon
