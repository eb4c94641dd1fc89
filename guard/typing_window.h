// The typing window, the same on every platform: its length from the stored `windowMs`, and the
// test that it is open at a moment. A negative length would wrap into a window centuries long, so
// it counts as 0; one too long for 64 bits of nanoseconds saturates.
#pragma once

#include <cstdint>
#include <limits>

namespace touchmute {

constexpr std::uint64_t windowNanos(std::int64_t windowMs) {
  if (windowMs <= 0) return 0;
  constexpr std::uint64_t maxNanos = std::numeric_limits<std::uint64_t>::max();
  const auto ms = static_cast<std::uint64_t>(windowMs);
  if (ms > maxNanos / 1'000'000u) return maxNanos;
  return ms * 1'000'000u;
}

// The same length in seconds, for timers; the run loop saturates far-off deadlines.
constexpr double windowSeconds(std::int64_t windowMs) {
  return windowMs <= 0 ? 0.0 : static_cast<double>(windowMs) / 1000.0;
}

// Open at `now` when lastKey <= now < lastKey + length, on one clock of any unit. Unsigned
// arithmetic makes a moment before the key wrap round to an elapsed time no window reaches.
constexpr bool typingWindowOpen(std::uint64_t lastKey, std::uint64_t now, std::uint64_t length) {
  return now - lastKey < length;
}

}  // namespace touchmute
