// Plays a long mix of typing and pointing through the simulated desktop's hands, with virtual
// waits so typing windows and freezes come and go, and reports the program's resident memory
// after a thousand events and after a million: the two should match.
#pragma once

#include <cstdint>

namespace touchmute::bench {

// Plays up to `lastMark` events in all. Prints one JSON object on standard output; returns
// the process's exit code.
int measureResidentMemory(std::uint64_t lastMark = 1'000'000);

}  // namespace touchmute::bench
