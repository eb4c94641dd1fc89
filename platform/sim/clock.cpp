/*
 * Serves uptime and wall time from one stored counter in virtual time, and from the system's
 * clocks otherwise.
 */
#include "platform/sim/clock.h"

#include <ctime>

namespace touchmute::sim {

namespace {

std::uint64_t readNanos(clockid_t clock) {
  timespec now{};
  ::clock_gettime(clock, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000u +
         static_cast<std::uint64_t>(now.tv_nsec);
}

}  // namespace

std::uint64_t SimClock::uptimeNanos() {
  return virtual_ ? uptime_ : readNanos(CLOCK_MONOTONIC);
}

double SimClock::secondsSince1970() {
  if (virtual_) {
    // At uptime 3,500,000,000 the difference is 2,500,000,000 ns, giving 1700000002.5. The
    // unsigned subtraction cannot wrap, because the uptime starts at virtualUptimeStart and only
    // grows.
    return virtualWallStart + static_cast<double>(uptime_ - virtualUptimeStart) / 1e9;
  }
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

void SimClock::setUptime(std::uint64_t nanos) {
  if (virtual_ && nanos > uptime_) uptime_ = nanos;
}

}  // namespace touchmute::sim
