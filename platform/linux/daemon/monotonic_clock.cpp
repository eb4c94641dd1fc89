/*
 * Reads the monotonic clock in microseconds and owns one non-blocking timerfd on that same clock,
 * so a time from nowUs() plus a delay can be passed straight to armAt(). Each armAt() replaces the
 * earlier moment and fires once. After that acknowledge() must drain the descriptor, or it stays
 * readable and wakes a polling loop again.
 */
#include "platform/linux/daemon/monotonic_clock.h"

#include <algorithm>
#include <cstdint>
#include <ctime>

#include <sys/timerfd.h>
#include <unistd.h>

namespace touchmute::daemon {

MonotonicClock::MonotonicClock()
    : timer_(::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC)) {}

MonotonicClock::~MonotonicClock() {
  if (timer_ >= 0) ::close(timer_);
}

std::int64_t MonotonicClock::nowUs() const {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
}

void MonotonicClock::armAt(std::int64_t timeUs) {
  // An all-zero it_value would disarm: a moment already past fires at once instead.
  timeUs = std::max<std::int64_t>(timeUs, 1);
  itimerspec spec{};
  spec.it_value.tv_sec = static_cast<time_t>(timeUs / 1'000'000);
  // The remainder is in microseconds: 2'500'000 gives 2 s and 500'000 * 1000 = 500'000'000 ns.
  spec.it_value.tv_nsec = static_cast<long>(timeUs % 1'000'000) * 1000;
  ::timerfd_settime(timer_, TFD_TIMER_ABSTIME, &spec, nullptr);
}

void MonotonicClock::disarm() {
  const itimerspec spec{};
  ::timerfd_settime(timer_, 0, &spec, nullptr);
}

void MonotonicClock::acknowledge() {
  std::uint64_t expirations = 0;
  [[maybe_unused]] const ssize_t got = ::read(timer_, &expirations, sizeof expirations);
}

}  // namespace touchmute::daemon
