// One run's simulated desktop: every platform service the program uses, wired together, the
// user's hands on the devices, and the sink for what the user sees. The console and the tests
// build one, hand `platform()` to the program and drive it through the parts.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/platform.h"
#include "platform/posix/posix_debug_log_files.h"
#include "platform/sim/accessibility.h"
#include "platform/sim/application.h"
#include "platform/sim/bundle.h"
#include "platform/sim/clock.h"
#include "platform/sim/event_system.h"
#include "platform/sim/front_application.h"
#include "platform/sim/hid_system.h"
#include "platform/sim/keyboard.h"
#include "platform/sim/login_items.h"
#include "platform/sim/menu_host.h"
#include "platform/sim/output.h"
#include "platform/sim/pointer.h"
#include "platform/sim/run_loop.h"
#include "platform/sim/screen.h"
#include "platform/sim/self_test_services.h"
#include "platform/sim/settings_store.h"
#include "platform/sim/signals.h"
#include "platform/sim/status_bar.h"
#include "platform/sim/workspace.h"

namespace touchmute::sim {

// The world changes the console cannot make, and where they are made:
//   cursor unreadable               events().setCursorReadable(false)
//   a device's open fails with rc   hid().failOpen(device, rc)
//   no device set from the manager  hid().setYieldsNoDeviceSet(true)
//   status item without a button    statusBar().setItemsWithoutButton(true)
// and those it can:
//   grant/revoke accessibility      accessibility().grant() / revoke()
//   grant/deny input-monitoring     hid().setInputMonitoring(...)
//   tap refuse on/off               events().setTapRefuse(...)
//   tap refuse hid                  events().setTapRefuseHid(true)
//   tap disable timeout/user        events().disableTaps(...)
//   login set STATUS / fail on|off  login().setStatus(...) / setFailing(...)
//   front BUNDLE-ID NAME            front().bringToFront(...)
class SimDesktop final {
 public:
  struct Options {
    bool virtualTime = true;
    bool trusted = false;
    InputMonitoring inputMonitoring = InputMonitoring::undetermined;
    std::string bundlePath = SimBundle::defaultPath;
    bool tapRefuse = false;
    bool tapRefuseHid = false;
    bool loginFail = false;
    std::string configDir;  // empty: from XDG_CONFIG_HOME (or ~/.config)
  };

  explicit SimDesktop(Options options);
  ~SimDesktop();
  SimDesktop(const SimDesktop&) = delete;
  SimDesktop& operator=(const SimDesktop&) = delete;

  // Every service the program needs, all pointing into this desktop.
  Platform platform();

  // Lets time pass as `wait` does: pending tap-disabled notifications reach their taps first,
  // before time moves; then everything falls due in order (see SimRunLoop::advance).
  void wait(std::uint64_t nanos);
  // Runs what is due without letting time pass, as after every console command.
  void runDue() { loop_.runDue(); }

  // What the user saw: kept here, unless a receiver takes each line as it comes.
  const std::vector<std::string>& lines() const { return output_.lines(); }
  std::vector<std::string> takeLines() { return output_.takeLines(); }
  void setOutputReceiver(std::function<void(std::string_view)> receiver) {
    output_.setReceiver(std::move(receiver));
  }

  SimOutput& output() { return output_; }
  SimClock& clock() { return clock_; }
  SimRunLoop& loop() { return loop_; }
  SimAccessibility& accessibility() { return accessibility_; }
  SimScreen& screen() { return screen_; }
  SimHidSystem& hid() { return hid_; }
  SimEventSystem& events() { return events_; }
  SimKeyboard& keyboard() { return keyboard_; }
  SimPointer& trackpad() { return trackpad_; }
  SimPointer& mouse() { return mouse_; }
  SimSettingsStore& defaults() { return defaults_; }
  SimLoginItems& login() { return login_; }
  SimWorkspace& workspace() { return workspace_; }
  SimBundle& bundle() { return bundle_; }
  SimSignals& signals() { return signals_; }
  SimSelfTestServices& selfTestServices() { return selfTestServices_; }
  posix::PosixDebugLogFiles& logFiles() { return logFiles_; }
  SimStatusBar& statusBar() { return statusBar_; }
  SimApplication& application() { return application_; }
  SimMenuHost& menus() { return menus_; }
  SimFrontApplication& front() { return front_; }

 private:
  // Declared in the order they depend on one another; the run loop outlives everything that
  // registers with it.
  SimOutput output_;
  SimClock clock_;
  SimRunLoop loop_;
  SimAccessibility accessibility_;
  SimScreen screen_;
  SimHidSystem hid_;
  SimEventSystem events_;
  SimKeyboard keyboard_;
  SimPointer trackpad_;
  SimPointer mouse_;
  std::string configDir_;
  SimSettingsStore defaults_;
  SimLoginItems login_;
  SimWorkspace workspace_;
  SimBundle bundle_;
  SimSignals signals_;
  SimSelfTestServices selfTestServices_;
  posix::PosixDebugLogFiles logFiles_;
  SimStatusBar statusBar_;
  SimApplication application_;
  SimMenuHost menus_;
  SimFrontApplication front_;
};

}  // namespace touchmute::sim
