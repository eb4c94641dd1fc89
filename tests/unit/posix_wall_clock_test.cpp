// The wall clock must read seconds since 1970, not some other unit or epoch.
#include "platform/posix/posix_wall_clock.h"

#include <gtest/gtest.h>

#include <chrono>

namespace touchmute::posix {
namespace {

double systemSeconds() {
  using Seconds = std::chrono::duration<double>;
  return std::chrono::duration_cast<Seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

TEST(PosixWallClockTest, ReadsSecondsSince1970) {
  PosixWallClock clock;
  const double before = systemSeconds();
  const double now = clock.secondsSince1970();
  const double after = systemSeconds();
  // The margin only absorbs rounding between the two conversions to double.
  EXPECT_GE(now, before - 1e-3);
  EXPECT_LE(now, after + 1e-3);
}

}  // namespace
}  // namespace touchmute::posix
