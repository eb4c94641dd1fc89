// touchmutectl's side of the control socket: connect, send the request line, read answers. A
// daemon that takes the connection and never answers, or is stopped, must not hold the user:
// the connect and the first line have a deadline; what follows the first line has none.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace touchmute::daemon {

enum class ControlReach { ok, notRunning, denied, failed };

// The error of a failure past the deadline.
inline constexpr const char* noAnswer = "touchmuted does not answer";

inline constexpr std::int64_t firstAnswerDeadlineUs = 5'000'000;

// Sends `request` and hands each line of the answer to `line` until the daemon closes, or
// until `line` returns false; the connection stays open while `line` runs. `error` says what
// failed when the result is not ok: `noAnswer` past the deadline; a close before any line is a
// failure too.
ControlReach askDaemon(const std::string& socketPath, std::string_view request,
                       const std::function<bool(std::string_view)>& line, std::string& error,
                       std::int64_t firstAnswerWithinUs = firstAnswerDeadlineUs);

}  // namespace touchmute::daemon
