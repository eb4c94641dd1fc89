#include "platform/macos/mac_front_application.h"

#import <AppKit/AppKit.h>

#include <string>
#include <utility>

namespace touchmute::macos {

namespace {

// UTF-8 of a string that may be nil; empty then.
std::string utf8(NSString* string) {
  const char* text = string != nil ? string.UTF8String : nullptr;
  return text != nullptr ? std::string(text) : std::string();
}

// An application without a bundle identifier (no Info.plist: a bare executable, a script host)
// comes to the front like any other, with an empty identifier: it is never excluded, but the
// excluded one it replaced is no longer in front. TouchMute never counts: it has no window to
// work in, and the application the user was in stays the one in front for the menu and the
// guard.
std::optional<FrontApplication> frontApplicationOf(NSRunningApplication* application) {
  if (application == nil) return std::nullopt;
  if (application.processIdentifier == NSRunningApplication.currentApplication.processIdentifier) {
    return std::nullopt;
  }
  std::string bundleId = utf8(application.bundleIdentifier);
  std::string name = utf8(application.localizedName);
  if (name.empty()) name = bundleId;
  return FrontApplication{std::move(bundleId), std::move(name)};
}

}  // namespace

// The token the workspace's notification center gave for the observer block; the center holds
// the block until the token is removed.
struct MacFrontApplication::Observation {
  id token = nil;
};

MacFrontApplication::MacFrontApplication() : observation_(std::make_unique<Observation>()) {}

MacFrontApplication::~MacFrontApplication() {
  observeActivation({});
}

std::optional<FrontApplication> MacFrontApplication::frontApplication() {
  return frontApplicationOf(NSWorkspace.sharedWorkspace.frontmostApplication);
}

void MacFrontApplication::observeActivation(
    std::function<void(const FrontApplication&)> activated) {
  // The workspace posts activations on its own notification center, not the default one.
  NSNotificationCenter* center = NSWorkspace.sharedWorkspace.notificationCenter;
  if (observation_->token != nil) {
    [center removeObserver:observation_->token];
    observation_->token = nil;
  }
  if (!activated) return;
  observation_->token = [center
      addObserverForName:NSWorkspaceDidActivateApplicationNotification
                  object:nil
                   queue:NSOperationQueue.mainQueue
              usingBlock:^(NSNotification* notification) {
                NSRunningApplication* application =
                    notification.userInfo[NSWorkspaceApplicationKey];
                if (const std::optional<FrontApplication> front = frontApplicationOf(application)) {
                  activated(*front);
                }
              }];
}

}  // namespace touchmute::macos
