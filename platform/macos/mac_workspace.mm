#include "platform/macos/mac_workspace.h"

#import <AppKit/AppKit.h>

#include "platform/macos/ns_string.h"

namespace touchmute::macos {

// URLWithString: gives nil for text that is not a valid URL; then nothing is opened.
bool MacWorkspace::openURL(std::string_view url) {
  NSURL* location = [NSURL URLWithString:toNSString(url)];
  if (location == nil) return false;
  return [[NSWorkspace sharedWorkspace] openURL:location];
}

}  // namespace touchmute::macos
