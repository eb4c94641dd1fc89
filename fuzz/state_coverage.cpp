#include "fuzz/state_coverage.h"

#include <cstddef>

namespace touchmute::fuzz {

namespace {

constexpr std::size_t counterCount = std::size_t{1} << 16;

// libFuzzer reads every counter in this section as a coverage feature of its own.
__attribute__((used, section("__libfuzzer_extra_counters"))) std::uint8_t counters[counterCount];

}  // namespace

void coverState(std::uint8_t stepKind, std::uint32_t state) {
  const std::uint64_t key =
      ((static_cast<std::uint64_t>(stepKind) << 32) | state) * 0x9E3779B97F4A7C15u;
  std::uint8_t& counter = counters[(key >> 32) % counterCount];
  if (counter < 255) ++counter;
}

}  // namespace touchmute::fuzz
