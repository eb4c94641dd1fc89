// How long the indicator waits before it calls the daemon again after a bad answer: from
// 100 ms, doubling up to about a minute, and trying again at that pace for as long as it takes.
// A little jitter keeps every session's indicator from calling at the same moment after the
// daemon restarts.
#pragma once

#include <cstdint>

namespace touchmute::indicator {

class RedialWait final {
 public:
  static constexpr std::int64_t firstMs = 100;
  static constexpr std::int64_t capMs = 60'000;

  // The wait before the next try; each call doubles the one after it. `unit`, in [0, 1),
  // draws the jitter: up to a tenth of the wait either way.
  std::int64_t next(double unit);
  // After a good answer, the next wait is the first again.
  void reset() { baseMs_ = firstMs; }

  std::int64_t level() const { return baseMs_; }
  void restore(std::int64_t level) { baseMs_ = level; }

 private:
  std::int64_t baseMs_ = firstMs;
};

}  // namespace touchmute::indicator
