// Objective-C++ only. The status menu's NSMenuDelegate: just before the menu opens it lets the
// core fill its plain-data menu, then mirrors that menu into the NSMenu.
#pragma once

#import <AppKit/AppKit.h>

#include "menu/menu.h"

@interface TMMenuBridge : NSObject <NSMenuDelegate>
// The core menu is not owned; it outlives the bridge (the core's delegate holds it).
- (instancetype)initWithMenu:(touchmute::Menu*)menu NS_DESIGNATED_INITIALIZER;
- (instancetype)init NS_UNAVAILABLE;
@end
