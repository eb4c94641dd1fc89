// One connection to the control socket on the GLib main loop (GIO's GSocket): it sends one
// request line and hands over each line of the answer until the daemon closes. The daemon's
// answers are short and its socket is local, so a connection never blocks the panel. A line
// longer than maxLineBytes ends the exchange: a peer that never sends a newline is not held
// in memory for good.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/linux/ctl/control_client.h"

namespace touchmute::indicator {

inline constexpr std::size_t maxLineBytes = 64 * 1024;

using LineHandler = std::function<void(std::string_view line)>;
// `reach` is ok when the daemon answered and then closed; `error` says what failed otherwise.
using EndHandler = std::function<void(daemon::ControlReach reach, const std::string& error)>;

// Held by whoever may end an exchange early. Ending it closes the connection and runs no
// handler; ending one that has already finished does nothing.
class ExchangeHandle {
 public:
  virtual ~ExchangeHandle() = default;
  virtual void cancel() = 0;
};

// Starts the exchange. `line` runs for each line; `end` runs once, last, and always from the
// main loop, never from inside this call. The connection frees itself after `end`.
std::weak_ptr<ExchangeHandle> exchangeLines(const std::string& socketPath,
                                            const std::string& request, LineHandler line,
                                            EndHandler end);

}  // namespace touchmute::indicator
