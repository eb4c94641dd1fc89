/*
 * Sends the daemon's state to systemd and feeds its watchdog from a periodic timer in the event
 * loop. The constructor settles whether the watchdog is in use; setFeeding() then starts or stops
 * the timer and tells systemd the matching period.
 */
#include "platform/linux/daemon/service_watchdog.h"

#include <string>

#include <sys/timerfd.h>
#include <systemd/sd-daemon.h>
#include <unistd.h>

namespace touchmute::daemon {

ServiceWatchdog::ServiceWatchdog(EventLoop& loop) : loop_(loop) {
  std::uint64_t usec = 0;
  if (sd_watchdog_enabled(0, &usec) > 0 && usec > 0) periodUs_ = usec;
  if (!enabled()) return;
  timerFd_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  // With no timer on the loop nothing could feed the watchdog, so it counts as not enabled.
  if (timerFd_ < 0 || !loop_.watch(timerFd_, [this] { feed(); })) periodUs_ = 0;
}

ServiceWatchdog::~ServiceWatchdog() {
  if (timerFd_ < 0) return;
  loop_.unwatch(timerFd_);
  ::close(timerFd_);
}

void ServiceWatchdog::ready() {
  sd_notify(0, "READY=1");
  // Nothing is grabbed yet: the watchdog waits for the grab.
  if (enabled() && !feeding_) sd_notify(0, "WATCHDOG_USEC=0");
}

void ServiceWatchdog::stopping() {
  sd_notify(0, "STOPPING=1");
}

void ServiceWatchdog::setFeeding(bool feeding) {
  if (!enabled() || feeding == feeding_) return;
  feeding_ = feeding;
  // Fed at half the period, as systemd asks.
  const auto half = static_cast<long>(feeding ? periodUs_ / 2 : 0);
  itimerspec period{};
  // A period of 30'000'000 us gives a tick every 15 s; zero in both fields disarms the timer.
  period.it_interval = {half / 1'000'000, half % 1'000'000 * 1000};
  period.it_value = period.it_interval;
  ::timerfd_settime(timerFd_, 0, &period, nullptr);
  if (feeding) {
    const std::string usec = "WATCHDOG_USEC=" + std::to_string(periodUs_);
    sd_notify(0, usec.c_str());
    sd_notify(0, "WATCHDOG=1");
  } else {
    sd_notify(0, "WATCHDOG_USEC=0");
  }
}

void ServiceWatchdog::feed() {
  std::uint64_t expirations = 0;
  // The read clears the descriptor's readiness; it fails if the timer was set anew after it fired.
  if (::read(timerFd_, &expirations, sizeof expirations) < 0) return;
  if (feeding_) sd_notify(0, "WATCHDOG=1");
}

}  // namespace touchmute::daemon
