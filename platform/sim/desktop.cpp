/*
 * Builds the simulated services around one clock, one run loop and one output sink, then hands out
 * pointers to them. Parts receive references to parts constructed before them, and `platform()`
 * transfers no ownership, so the desktop must outlive every use of the table it returns.
 */
#include "platform/sim/desktop.h"

#include <utility>

#include "platform/sim/config_dir.h"

namespace touchmute::sim {

// Members are initialised in the order the class declares them, whatever the order of this list;
// `configDir_` has to precede the settings store and the login items, which are built from it.
SimDesktop::SimDesktop(Options options)
    : clock_(options.virtualTime),
      loop_(clock_),
      accessibility_(options.trusted, output_),
      hid_(options.inputMonitoring, output_),
      events_(screen_, hid_, accessibility_, output_),
      keyboard_(events_, screen_, loop_),
      trackpad_(events_, hid_, screen_, loop_, HidDeviceId::trackpadPointer,
                HidDeviceId::trackpadDigitizer),
      mouse_(events_, hid_, screen_, loop_, HidDeviceId::mouse, std::nullopt),
      configDir_(options.configDir.empty() ? configDirFromEnvironment()
                                           : std::move(options.configDir)),
      defaults_(configDir_, &loop_),
      login_(configDir_, options.loginFail, output_),
      workspace_(output_),
      bundle_(std::move(options.bundlePath)),
      signals_(loop_),
      selfTestServices_(accessibility_),
      application_(loop_, output_),
      menus_(statusBar_, loop_, application_, output_),
      front_(loop_) {
  // This call must come first, because `setTapRefuse(false)` also clears the HID refusal. With
  // `tapRefuse` false and `tapRefuseHid` true, the reverse order would lose the HID setting.
  events_.setTapRefuse(options.tapRefuse);
  events_.setTapRefuseHid(options.tapRefuseHid);
}

// Queued blocks may hold events and other references into the desktop's parts: they go first.
SimDesktop::~SimDesktop() {
  // A destructor's body runs before its members are destroyed, so all the parts still exist here.
  loop_.discardPending();
}

Platform SimDesktop::platform() {
  Platform platform;
  platform.events = &events_;
  platform.loop = &loop_;
  platform.uptime = &clock_;
  platform.defaults = &defaults_;
  platform.hid = &hid_;
  platform.logFiles = &logFiles_;
  platform.wallClock = &clock_;
  platform.selfTestServices = &selfTestServices_;
  platform.statusBar = &statusBar_;
  platform.login = &login_;
  platform.workspace = &workspace_;
  platform.application = &application_;
  platform.signals = &signals_;
  platform.trust = &accessibility_;
  platform.bundle = &bundle_;
  platform.front = &front_;
  return platform;
}

void SimDesktop::wait(std::uint64_t nanos) {
  events_.deliverTapDisabledNotifications();
  loop_.advance(nanos);
}

}  // namespace touchmute::sim
