// systemd's side of touchmuted (Type=notify): READY=1 once the socket listens, and the
// watchdog. A daemon whose loop hangs while it holds the pad leaves the pad dead, so the loop
// feeds the watchdog while the pad is grabbed, and systemd restarts a daemon that stops feeding
// it; the kernel drops the grab with the process. While nothing is grabbed the watchdog is
// switched off (WATCHDOG_USEC=0), so an idle daemon still wakes up zero times. Outside systemd
// every call does nothing.
#pragma once

#include <cstdint>

#include "platform/linux/daemon/event_loop.h"

namespace touchmute::daemon {

class ServiceWatchdog final {
 public:
  // Reads the watchdog's period from the environment systemd gave the process.
  explicit ServiceWatchdog(EventLoop& loop);
  ~ServiceWatchdog();
  ServiceWatchdog(const ServiceWatchdog&) = delete;
  ServiceWatchdog& operator=(const ServiceWatchdog&) = delete;

  // The daemon is ready: the control socket listens and the devices present are taken.
  void ready();
  void stopping();
  // Feeding starts when the pad is grabbed and stops when it is let go.
  void setFeeding(bool feeding);

  bool enabled() const { return periodUs_ > 0; }

 private:
  void feed();

  EventLoop& loop_;
  std::uint64_t periodUs_ = 0;
  int timerFd_ = -1;
  bool feeding_ = false;
};

}  // namespace touchmute::daemon
