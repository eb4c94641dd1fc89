// touchmutectl's side of the control socket: connect, send the request line, read answers.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace touchmute::daemon {

enum class ControlReach { ok, notRunning, denied, failed };

// Sends `request` and hands each line of the answer to `line` until the daemon closes, or
// until `line` returns false. `error` says what failed when the result is not ok.
ControlReach askDaemon(const std::string& socketPath, std::string_view request,
                       const std::function<bool(std::string_view)>& line, std::string& error);

}  // namespace touchmute::daemon
