#include "platform/macos/mac_front_application.h"

#import <AppKit/AppKit.h>

#include <utility>

namespace touchmute::macos {

namespace {

// Only an application with a bundle identifier can be excluded, so only such a one counts as
// known. TouchMute never counts: it has no window to work in, and the application the user
// was in stays the one in front for the menu and the guard.
std::optional<FrontApplication> frontApplicationOf(NSRunningApplication* application) {
  if (application == nil) return std::nullopt;
  if (application.processIdentifier == NSRunningApplication.currentApplication.processIdentifier) {
    return std::nullopt;
  }
  NSString* bundleId = application.bundleIdentifier;
  if (bundleId == nil || bundleId.length == 0) return std::nullopt;
  NSString* name = application.localizedName;
  if (name == nil || name.length == 0) name = bundleId;
  const char* bundleIdText = bundleId.UTF8String;
  const char* nameText = name.UTF8String;
  if (bundleIdText == nullptr) return std::nullopt;
  return FrontApplication{bundleIdText, nameText != nullptr ? nameText : bundleIdText};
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
