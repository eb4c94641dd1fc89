// A device's name as the daemon shows it. Any USB or Bluetooth device, and any program with
// uinput, chooses its own name, and the kernel passes it on byte for byte: a newline and "<0>"
// in it would forge a journal line, an escape or an 8-bit CSI would drive the terminal that
// prints it, a bidirectional override would make a line read other than it is. Every log,
// monitor and status line shows this form; the raw name is kept for matching and for the clone.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace touchmute::daemon {

// Longer names are cut, in code points, with "…" after them.
inline constexpr std::size_t printableNameMax = 80;

// `raw` as valid UTF-8 with what is not UTF-8 replaced by U+FFFD, and without the C0 and C1
// controls, DEL, and the bidirectional marks, embeddings, overrides and isolates.
std::string printableName(std::string_view raw);

}  // namespace touchmute::daemon
