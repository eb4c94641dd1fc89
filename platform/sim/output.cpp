/*
 * Passes each line straight to the receiver when one is set, and otherwise keeps a copy until
 * taken.
 */
#include "platform/sim/output.h"

#include <utility>

namespace touchmute::sim {

void SimOutput::line(std::string_view text) {
  if (receiver_) {
    receiver_(text);
  } else {
    lines_.emplace_back(text);
  }
}

std::vector<std::string> SimOutput::takeLines() {
  return std::exchange(lines_, {});
}

}  // namespace touchmute::sim
