// Reads evemu's text format: a description (N:, I:, P:, B:, A: lines, and L:/S: states, which
// are skipped) and events (`E: <sec>.<usec> <type hex> <code hex> <value>`, an optional `#`
// comment after). Either part may be missing: a .desc file has no events, an .events file may
// have no description. Syntax errors and values beyond 32 bits are refused here; what the
// events mean is checked by checkRecording.
#pragma once

#include <string>
#include <string_view>

#include "platform/linux/recording.h"

namespace touchmute::linux_input {

Recording readEvemu(const std::string& file, std::string_view text);

}  // namespace touchmute::linux_input
