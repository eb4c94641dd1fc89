/*
 * Launches once, runs what is due, then lends the thread to the driver, with a termination flag
 * checked between those steps.
 */
#include "platform/sim/application.h"

namespace touchmute::sim {

bool SimApplication::setActivationPolicy(int policy) {
  activationPolicy_ = policy;
  return true;
}

void SimApplication::run() {
  if (!launched_) {
    launched_ = true;
    if (delegate_ != nullptr) delegate_->applicationDidFinishLaunching();
  }
  if (terminated_) return;
  loop_.runDue();
  // Checked again, since the due work may itself have terminated the application.
  if (!terminated_ && driver_) driver_();
}

void SimApplication::terminate() {
  if (terminated_) return;
  terminated_ = true;
  output_.line("quit");
  loop_.interrupt();
}

}  // namespace touchmute::sim
