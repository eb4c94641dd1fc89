#include "platform/macos/mac_bundle.h"

#import <Foundation/Foundation.h>

#include <string>

namespace touchmute::macos {

// The full path of TouchMute.app, as UTF-8.
std::string MacBundle::bundlePath() {
  const char* path = NSBundle.mainBundle.bundlePath.UTF8String;
  return path != nullptr ? std::string(path) : std::string();
}

}  // namespace touchmute::macos
