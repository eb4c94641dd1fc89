// The system's monotonic uptime, which the typing window is measured on.
#pragma once

#include <cstdint>

namespace touchmute {

class UptimeClock {
 public:
  virtual ~UptimeClock() = default;
  virtual std::uint64_t uptimeNanos() = 0;
};

}  // namespace touchmute
