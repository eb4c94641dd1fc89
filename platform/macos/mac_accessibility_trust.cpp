#include "platform/macos/mac_accessibility_trust.h"

#include <ApplicationServices/ApplicationServices.h>

#include "platform/macos/cf_ref.h"

namespace touchmute::macos {

bool MacAccessibilityTrust::isProcessTrusted() {
  return AXIsProcessTrusted();
}

// The options dictionary holds kAXTrustedCheckOptionPrompt = kCFBooleanTrue. When the process is
// not trusted the system shows its prompt asynchronously and the call returns false at once.
bool MacAccessibilityTrust::isProcessTrustedWithPrompt() {
  const void* keys[] = {kAXTrustedCheckOptionPrompt};
  const void* values[] = {kCFBooleanTrue};
  const CFRef<CFDictionaryRef> options(CFDictionaryCreate(kCFAllocatorDefault, keys, values, 1,
                                                          &kCFTypeDictionaryKeyCallBacks,
                                                          &kCFTypeDictionaryValueCallBacks));
  return AXIsProcessTrustedWithOptions(options.get());
}

}  // namespace touchmute::macos
