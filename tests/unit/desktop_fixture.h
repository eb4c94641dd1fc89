// A fresh simulated desktop for one test, with a guard over it standing in for the shared one,
// and the debug log and the self-test report pointed into the test's own directory, so tests
// never touch the real /tmp paths and nothing leaks from one test to the next.
#pragma once

#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/app_delegate.h"
#include "diag/debug_log.h"
#include "diag/self_test.h"
#include "guard/guard.h"
#include "platform/sim/desktop.h"
#include "tests/unit/sim_temp_dir.h"

namespace touchmute::testing {

inline constexpr std::uint64_t ms = 1'000'000;

class SimWorld final {
 public:
  explicit SimWorld(sim::SimDesktop::Options options = {})
      : desktop(withConfigDir(std::move(options), dir_)),
        guard(guardServices(desktop)),
        standIn_(guard) {
    debugLines = 0;
    flagPath_ = dir_.file("touchmute-debug");
    logPath_ = dir_.file("touchmute-debug.log");
    reportPath_ = dir_.file("touchmute-selftest.txt");
    Platform platform = desktop.platform();
    useDebugLog(
        DebugLogSetup{platform.logFiles, platform.wallClock, flagPath_.c_str(), logPath_.c_str()});
    useSelfTest(SelfTestSetup{platform.events, platform.loop, platform.selfTestServices,
                              reportPath_.c_str()});
  }
  ~SimWorld() {
    useDebugLog(DebugLogSetup{});
    useSelfTest(SelfTestSetup{});
  }
  SimWorld(const SimWorld&) = delete;
  SimWorld& operator=(const SimWorld&) = delete;

  static sim::SimDesktop::Options trusted() {
    sim::SimDesktop::Options options;
    options.trusted = true;
    options.inputMonitoring = sim::InputMonitoring::granted;
    return options;
  }

  // Installs the tap (the desktop must allow it) and forgets what was printed so far.
  void install() {
    guard.install();
    desktop.takeLines();
  }

  sim::SimKeyboard& keyboard() { return desktop.keyboard(); }
  sim::SimPointer& trackpad() { return desktop.trackpad(); }
  sim::SimPointer& mouse() { return desktop.mouse(); }
  void waitMs(std::uint64_t milliseconds) { desktop.wait(milliseconds * ms); }
  std::vector<std::string> takeLines() { return desktop.takeLines(); }
  std::string lastLine() const {
    return desktop.lines().empty() ? std::string() : desktop.lines().back();
  }

  // The debug log: switched on by creating the flag file.
  void debugOn() { std::ofstream(flagPath_).put('1'); }
  void debugOff() { std::remove(flagPath_.c_str()); }
  const std::string& logPath() const { return logPath_; }
  const std::string& flagPath() const { return flagPath_; }
  const std::string& reportPath() const { return reportPath_; }
  const std::string& dir() const { return dir_.path(); }
  // The messages of the log's lines, time stamps taken off.
  std::vector<std::string> logMessages() const {
    std::vector<std::string> messages;
    std::ifstream in(logPath_);
    for (std::string line; std::getline(in, line);) {
      const auto space = line.find(' ');
      messages.push_back(space == std::string::npos ? line : line.substr(space + 1));
    }
    return messages;
  }
  // The services the application's delegate works over, all pointing into this desktop.
  AppDelegateServices appServices() {
    Platform platform = desktop.platform();
    return AppDelegateServices{platform.loop,  platform.defaults,  platform.statusBar,
                               platform.login, platform.workspace, platform.application,
                               platform.trust, platform.bundle,    platform.front};
  }
  // Points the debug log and the self-test report into this test's directory again, for a test
  // that runs code binding them to their real paths (the process entry).
  void bindDiagnostics() {
    Platform platform = desktop.platform();
    useDebugLog(
        DebugLogSetup{platform.logFiles, platform.wallClock, flagPath_.c_str(), logPath_.c_str()});
    useSelfTest(SelfTestSetup{platform.events, platform.loop, platform.selfTestServices,
                              reportPath_.c_str()});
  }
  static std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  static sim::SimDesktop::Options withConfigDir(sim::SimDesktop::Options options,
                                                const sim::testing::TempDir& dir) {
    if (options.configDir.empty()) options.configDir = dir.file("config");
    return options;
  }
  static GuardServices guardServices(sim::SimDesktop& desktop) {
    Platform platform = desktop.platform();
    return GuardServices{platform.events,   platform.loop, platform.uptime,
                         platform.defaults, platform.hid,  platform.trust};
  }

  sim::testing::TempDir dir_;  // first in, last out

 public:
  sim::SimDesktop desktop;
  Guard guard;

 private:
  SharedGuardStandIn standIn_;
  std::string flagPath_;
  std::string logPath_;
  std::string reportPath_;
};

// A simulated desktop with the application's delegate attached, as the process entry wires it.
class AppWorld final {
 public:
  explicit AppWorld(sim::SimDesktop::Options options = {})
      : world(std::move(options)), delegate(world.appServices()) {
    world.desktop.application().setDelegate(&delegate);
  }
  AppWorld(const AppWorld&) = delete;
  AppWorld& operator=(const AppWorld&) = delete;

  // Finishes launching (the delegate's callback), then runs what is due.
  void launch() { world.desktop.application().run(); }
  // The symbol name of the status item's image, if it has one.
  std::optional<std::string> icon() { return world.desktop.statusBar().iconName(); }
  // Opens the status menu, returns it as printed and closes it; earlier lines are forgotten.
  std::vector<std::string> shownMenu() {
    world.takeLines();
    world.desktop.menus().openMenu();
    world.desktop.menus().printMenu();
    world.desktop.menus().closeMenu();
    return world.takeLines();
  }

  SimWorld world;
  AppDelegate delegate;
};

}  // namespace touchmute::testing
