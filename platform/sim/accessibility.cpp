/*
 * Answers from the stored flag and never changes it, so repeated untrusted requests each print the
 * line.
 */
#include "platform/sim/accessibility.h"

namespace touchmute::sim {

bool SimAccessibility::isProcessTrustedWithPrompt() {
  if (!trusted_) output_.line("prompt accessibility");
  return trusted_;
}

}  // namespace touchmute::sim
