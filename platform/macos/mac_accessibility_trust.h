// The Accessibility trust check of ApplicationServices, with and without the system's prompt.
#pragma once

#include "app/app_services.h"

namespace touchmute::macos {

class MacAccessibilityTrust final : public AccessibilityTrust {
 public:
  MacAccessibilityTrust() = default;
  MacAccessibilityTrust(const MacAccessibilityTrust&) = delete;
  MacAccessibilityTrust& operator=(const MacAccessibilityTrust&) = delete;

  bool isProcessTrusted() override;
  bool isProcessTrustedWithPrompt() override;
};

}  // namespace touchmute::macos
