// touchmutectl monitor: the daemon's decision lines as a stream tool prints them, each with the
// time it arrived in one form, as text or one JSON object a line; and, with --follow, the
// daemon waited for when it goes away, as journalctl -f waits for more.
#pragma once

#include <cstdio>
#include <functional>

#include "platform/linux/ctl/ctl_arguments.h"

namespace touchmute::daemon {

// Runs until the daemon goes (exit 1) or refuses, or, following, until `pauseBeforeRetry`
// returns false. It runs between two tries, and is where the wait is.
int streamMonitor(const CtlCommand& command, std::FILE* out,
                  const std::function<bool()>& pauseBeforeRetry);

}  // namespace touchmute::daemon
