// Counts heap allocations made through operator new in this program, so a benchmark can show
// that a decision allocates nothing (or exactly the one block it must).
#pragma once

#include <cstdint>

namespace touchmute::bench {

struct AllocationCount {
  std::uint64_t allocations = 0;
  std::uint64_t bytes = 0;
};

// Totals since the program started.
AllocationCount allocationsSoFar();

inline AllocationCount operator-(AllocationCount later, AllocationCount earlier) {
  return {later.allocations - earlier.allocations, later.bytes - earlier.bytes};
}

}  // namespace touchmute::bench
