// Program states as coverage. The fuzzer keeps an input when a step leads to an abstract state it
// has not reached that way before, not only when it runs new code, so it digs into combinations
// (a swallowed press, a disabled tap, a freeze, an open menu, a held button) that code coverage
// alone passes by: the faults live in the order of things, not in untried lines. The states are
// few enough that their count stays bounded and the inputs still grow longer.
#pragma once

#include <cstdint>

namespace touchmute::fuzz {

void coverState(std::uint8_t stepKind, std::uint32_t state);

}  // namespace touchmute::fuzz
