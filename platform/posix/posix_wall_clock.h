// The wall clock of the debug log's time stamps, read from the system's real-time clock.
#pragma once

#include "diag/debug_log_files.h"

namespace touchmute::posix {

class PosixWallClock final : public WallClock {
 public:
  PosixWallClock() = default;
  PosixWallClock(const PosixWallClock&) = delete;
  PosixWallClock& operator=(const PosixWallClock&) = delete;

  double secondsSince1970() override;
};

}  // namespace touchmute::posix
