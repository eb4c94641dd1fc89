#include "platform/macos/mac_uptime_clock.h"

#include <time.h>

namespace touchmute::macos {

// CLOCK_UPTIME_RAW counts nanoseconds of uptime, not counting sleep: mach_absolute_time in
// nanoseconds, the clock that dispatch deadlines and event time stamps use too.
std::uint64_t MacUptimeClock::uptimeNanos() {
  return clock_gettime_nsec_np(CLOCK_UPTIME_RAW);
}

}  // namespace touchmute::macos
