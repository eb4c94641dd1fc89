// The program's entry on macOS: builds each platform service on the real frameworks, gathers
// them for the core and hands over to the core's process entry, which runs the event loop.
#import <Foundation/Foundation.h>

#include "app/entry.h"
#include "app/platform.h"
#include "platform/macos/mac_accessibility_trust.h"
#include "platform/macos/mac_application.h"
#include "platform/macos/mac_bundle.h"
#include "platform/macos/mac_event_services.h"
#include "platform/macos/mac_front_application.h"
#include "platform/macos/mac_hid_services.h"
#include "platform/macos/mac_login_item_service.h"
#include "platform/macos/mac_main_loop.h"
#include "platform/macos/mac_self_test_services.h"
#include "platform/macos/mac_settings_store.h"
#include "platform/macos/mac_signal_services.h"
#include "platform/macos/mac_status_bar.h"
#include "platform/macos/mac_uptime_clock.h"
#include "platform/macos/mac_workspace.h"
#include "platform/posix/posix_debug_log_files.h"
#include "platform/posix/posix_wall_clock.h"

namespace {

// Every service, in one object. None of them touches a framework when constructed: the core's
// entry decides the order in which the system's objects come into being.
struct MacServices {
  touchmute::macos::MacEventServices events;
  touchmute::macos::MacMainLoop loop;
  touchmute::macos::MacUptimeClock uptime;
  touchmute::macos::MacSettingsStore defaults;
  touchmute::macos::MacHidServices hid;
  touchmute::posix::PosixDebugLogFiles logFiles;
  touchmute::posix::PosixWallClock wallClock;
  touchmute::macos::MacSelfTestServices selfTestServices;
  touchmute::macos::MacStatusBar statusBar;
  touchmute::macos::MacLoginItemService login;
  touchmute::macos::MacWorkspace workspace;
  touchmute::macos::MacApplication application;
  touchmute::macos::MacSignalServices signals;
  touchmute::macos::MacAccessibilityTrust trust;
  touchmute::macos::MacBundle bundle;
  touchmute::macos::MacFrontApplication front;
};

touchmute::Platform platformOf(MacServices& services) {
  touchmute::Platform platform;
  platform.events = &services.events;
  platform.loop = &services.loop;
  platform.uptime = &services.uptime;
  platform.defaults = &services.defaults;
  platform.hid = &services.hid;
  platform.logFiles = &services.logFiles;
  platform.wallClock = &services.wallClock;
  platform.selfTestServices = &services.selfTestServices;
  platform.statusBar = &services.statusBar;
  platform.login = &services.login;
  platform.workspace = &services.workspace;
  platform.application = &services.application;
  platform.signals = &services.signals;
  platform.trust = &services.trust;
  platform.bundle = &services.bundle;
  platform.front = &services.front;
  return platform;
}

}  // namespace

int main() {
  @autoreleasepool {
    // Never deleted: the core's process-wide objects (the guard, the delegate, the self-test
    // source) point into these services and are never destroyed either, and Quit ends the
    // process from inside the event loop. Nothing may be torn down under them.
    auto* services = new MacServices();
    return touchmute::touchmuteMain(platformOf(*services));
  }
}
