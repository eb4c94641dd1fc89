// The system's monotonic uptime in nanoseconds, the clock the typing window is measured on.
#pragma once

#include <cstdint>

#include "guard/uptime_clock.h"

namespace touchmute::macos {

class MacUptimeClock final : public UptimeClock {
 public:
  MacUptimeClock() = default;
  MacUptimeClock(const MacUptimeClock&) = delete;
  MacUptimeClock& operator=(const MacUptimeClock&) = delete;

  std::uint64_t uptimeNanos() override;
};

}  // namespace touchmute::macos
