// The Accessibility permission of the simulated system. Asking with the prompt option shows the
// system's prompt (a printed line) and changes nothing: `grant` and `revoke` play the user.
#pragma once

#include "app/app_services.h"
#include "platform/sim/output.h"

namespace touchmute::sim {

class SimAccessibility final : public AccessibilityTrust {
 public:
  SimAccessibility(bool trusted, SimOutput& output) : trusted_(trusted), output_(output) {}
  SimAccessibility(const SimAccessibility&) = delete;
  SimAccessibility& operator=(const SimAccessibility&) = delete;

  bool isProcessTrusted() override { return trusted_; }
  // Prints "prompt accessibility" when not trusted.
  bool isProcessTrustedWithPrompt() override;

  void grant() { trusted_ = true; }
  void revoke() { trusted_ = false; }

 private:
  bool trusted_;
  SimOutput& output_;
};

}  // namespace touchmute::sim
