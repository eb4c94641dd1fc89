// The simulated machine's two clocks. In virtual time they stand still until the run loop moves
// them, so a run is deterministic; in real time they are the machine's own clocks.
#pragma once

#include <cstdint>

#include "diag/debug_log_files.h"
#include "guard/uptime_clock.h"

namespace touchmute::sim {

class SimClock final : public UptimeClock, public WallClock {
 public:
  static constexpr std::uint64_t virtualUptimeStart = 1'000'000'000;
  static constexpr double virtualWallStart = 1700000000.0;

  explicit SimClock(bool virtualTime) : virtual_(virtualTime) {}
  SimClock(const SimClock&) = delete;
  SimClock& operator=(const SimClock&) = delete;

  bool isVirtual() const { return virtual_; }

  // Reads memory in virtual time and the vDSO clock in real time: never a full system call.
  std::uint64_t uptimeNanos() override;
  double secondsSince1970() override;

  // Virtual time only (ignored in real time): moves both clocks. Uptime never goes back.
  void setUptime(std::uint64_t nanos);

 private:
  bool virtual_;
  std::uint64_t uptime_ = virtualUptimeStart;
};

}  // namespace touchmute::sim
