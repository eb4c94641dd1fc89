/*
 * Folds the real-time clock's seconds and nanoseconds into one double: 5 s and 250,000,000 ns give
 * 5.25.
 */
#include "platform/posix/posix_wall_clock.h"

#include <ctime>

namespace touchmute::posix {

double PosixWallClock::secondsSince1970() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

}  // namespace touchmute::posix
