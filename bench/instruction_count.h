// Runs one decision a fixed number of times inside a single function that callgrind is told to
// count (`--toggle-collect=touchmute_bench_counted_batch`), so the instructions of one decision
// come out the same on every machine with the same build: the total divided by the count, less
// the same loop around an empty step (`empty`).
#pragma once

#include <cstdint>
#include <string_view>

namespace touchmute::bench {

inline constexpr std::string_view emptyStepName = "empty";

// Returns the process's exit code: 0, or 2 for an unknown decision or a world gone wrong.
int countInstructions(std::string_view decisionName, std::uint64_t iterations);

}  // namespace touchmute::bench
