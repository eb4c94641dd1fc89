// One connection to the control socket on the GLib main loop (GIO's GSocket): it sends one
// request line and hands over each line of the answer until the daemon closes. The daemon's
// answers are short and its socket is local, so a connection never blocks the panel.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/linux/ctl/control_client.h"

namespace touchmute::indicator {

using LineHandler = std::function<void(std::string_view line)>;
// `reach` is ok when the daemon answered and then closed; `error` says what failed otherwise.
using EndHandler = std::function<void(daemon::ControlReach reach, const std::string& error)>;

// Starts the exchange. `line` runs for each line; `end` runs once, last, and always from the
// main loop, never from inside this call. The connection frees itself after `end`.
void exchangeLines(const std::string& socketPath, const std::string& request, LineHandler line,
                   EndHandler end);

}  // namespace touchmute::indicator
