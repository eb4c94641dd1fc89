// The application object (NSApplication): its delegate, its activation policy and its event
// loop.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

#include "app/app_services.h"
#include "platform/macos/cf_ref.h"

namespace touchmute::macos {

class MacApplication final : public Application {
 public:
  MacApplication() = default;
  MacApplication(const MacApplication&) = delete;
  MacApplication& operator=(const MacApplication&) = delete;

  // Each call reaches the shared application object, which NSApplication creates on first use.
  void setDelegate(ApplicationDelegate* delegate) override;
  bool setActivationPolicy(int policy) override;
  void run() override;
  void terminate() override;

 private:
  // The Objective-C object that AppKit calls as the application's delegate and that forwards
  // to the core's. NSApplication does not keep its delegate alive, so this does (handed over
  // with CFBridgingRetain).
  CFRef<CFTypeRef> delegateBridge_;
};

}  // namespace touchmute::macos
