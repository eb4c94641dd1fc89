// Objective-C++ only. Text from the core (UTF-8 in std::string) as NSString for AppKit.
#pragma once

#import <Foundation/Foundation.h>

#include <string_view>

namespace touchmute::macos {

// Never nil: text that is not valid UTF-8 gives the empty string rather than nil, which AppKit
// would reject for a title or key equivalent.
inline NSString* toNSString(std::string_view text) {
  if (text.empty()) return @"";
  NSString* string = [[NSString alloc] initWithBytes:text.data()
                                              length:text.size()
                                            encoding:NSUTF8StringEncoding];
  return string != nil ? string : @"";
}

}  // namespace touchmute::macos
