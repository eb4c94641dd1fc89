// The answer to `help`: every command with its arguments, one a line, and the values those
// arguments take, so that a person at the prompt can learn the console without leaving it.
#pragma once

#include <span>
#include <string_view>

namespace touchmute::sim {

// The summary's lines, each under 80 columns; the last is the empty line that ends it, as the
// menu's does, so a reader of the output knows where the summary stops.
std::span<const std::string_view> consoleHelp();

}  // namespace touchmute::sim
