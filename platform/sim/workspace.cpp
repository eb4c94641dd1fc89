/*
 * Prints each requested location as an output line and reports success.
 */
#include "platform/sim/workspace.h"

#include <string>

namespace touchmute::sim {

bool SimWorkspace::openURL(std::string_view url) {
  output_.line("open " + std::string(url));
  return true;
}

}  // namespace touchmute::sim
