// CLOCK_MONOTONIC, the clock every device's events are stamped with, and a timerfd on it.
#pragma once

#include "platform/linux/daemon/device_host.h"

namespace touchmute::daemon {

class MonotonicClock final : public Clock {
 public:
  MonotonicClock();
  ~MonotonicClock() override;
  MonotonicClock(const MonotonicClock&) = delete;
  MonotonicClock& operator=(const MonotonicClock&) = delete;

  std::int64_t nowUs() const override;
  int timerFd() const override { return timer_; }
  void armAt(std::int64_t timeUs) override;
  void disarm() override;
  void acknowledge() override;

 private:
  int timer_;
};

}  // namespace touchmute::daemon
