// touchmutectl's exit statuses, one for each thing a script may want to tell apart, as
// `systemctl is-active` tells a stopped unit from a failed call. touchmutectl(1) lists them.
#pragma once

namespace touchmute::daemon::ctl_exit {

inline constexpr int ok = 0;
inline constexpr int failed = 1;        // refused, no answer in time, a change not saved
inline constexpr int usage = 2;         // a mistake on the command line
inline constexpr int notFiltering = 3;  // status: running, but the pad's input is not guarded
inline constexpr int notRunning = 4;    // nothing listens on the socket
inline constexpr int denied = 5;        // the socket is there, but not open to this user

}  // namespace touchmute::daemon::ctl_exit
