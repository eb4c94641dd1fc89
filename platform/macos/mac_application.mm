#include "platform/macos/mac_application.h"

#import <AppKit/AppKit.h>

// Forwards the launch callback to the core's delegate, which it does not own. It answers no
// other delegate callback; in particular there is no termination step.
@interface TMApplicationDelegate : NSObject <NSApplicationDelegate>
- (instancetype)initWithDelegate:(touchmute::ApplicationDelegate*)delegate
    NS_DESIGNATED_INITIALIZER;
- (instancetype)init NS_UNAVAILABLE;
@end

@implementation TMApplicationDelegate {
  touchmute::ApplicationDelegate* _delegate;
}

- (instancetype)initWithDelegate:(touchmute::ApplicationDelegate*)delegate {
  self = [super init];
  if (self != nil) _delegate = delegate;
  return self;
}

- (void)applicationDidFinishLaunching:(NSNotification*)notification {
  (void)notification;
  _delegate->applicationDidFinishLaunching();
}

@end

namespace touchmute::macos {

void MacApplication::setDelegate(ApplicationDelegate* delegate) {
  NSApplication* application = [NSApplication sharedApplication];
  if (delegate == nullptr) {
    application.delegate = nil;
    delegateBridge_.reset();
    return;
  }
  TMApplicationDelegate* bridge = [[TMApplicationDelegate alloc] initWithDelegate:delegate];
  application.delegate = bridge;
  delegateBridge_.reset(CFBridgingRetain(bridge));
}

// NSApplicationActivationPolicyAccessory is 1: no Dock icon and no main menu.
bool MacApplication::setActivationPolicy(int policy) {
  return [[NSApplication sharedApplication]
      setActivationPolicy:static_cast<NSApplicationActivationPolicy>(policy)];
}

// Does not return in normal operation: Quit goes through terminate:, which ends the process.
void MacApplication::run() {
  [[NSApplication sharedApplication] run];
}

void MacApplication::terminate() {
  [[NSApplication sharedApplication] terminate:nil];
}

}  // namespace touchmute::macos
