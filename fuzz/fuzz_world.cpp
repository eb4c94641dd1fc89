/*
 * Builds the whole program around a simulated desktop for one fuzz input and detaches it again
 * afterwards. The constructor empties the scratch directory, creates the desktop, guard and
 * delegate, then points the process-wide debug log and self-test at this world's services and
 * paths. launch comes after that, and the destructor takes the process-wide setups back. Only one
 * world can be wired at a time, since those setups are shared.
 */
#include "fuzz/fuzz_world.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "diag/debug_log.h"
#include "diag/self_test.h"

namespace touchmute::fuzz {

namespace {

// Empties the directory left by the previous input and hands it back.
const std::string& emptied(const std::string& directory) {
  // Passing an error code keeps an unopenable directory or a failed removal from throwing; the
  // loop moves on.
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(directory, ignored)) {
    std::filesystem::remove_all(entry.path(), ignored);
  }
  return directory;
}

sim::SimDesktop::Options desktopOptions(const WorldSetup& setup, const std::string& configDir) {
  sim::SimDesktop::Options options;
  options.virtualTime = true;
  options.trusted = setup.trusted;
  options.inputMonitoring = setup.inputMonitoring;
  if (setup.outsideApplications) options.bundlePath = "/Users/me/Downloads/TouchMute.app";
  options.tapRefuse = setup.tapRefuse;
  options.loginFail = setup.loginFail;
  options.configDir = configDir;
  return options;
}

GuardServices guardServices(sim::SimDesktop& desktop) {
  const Platform platform = desktop.platform();
  return GuardServices{platform.events,   platform.loop, platform.uptime,
                       platform.defaults, platform.hid,  platform.trust};
}

AppDelegateServices appServices(sim::SimDesktop& desktop) {
  const Platform platform = desktop.platform();
  return AppDelegateServices{platform.loop,  platform.defaults,  platform.statusBar,
                             platform.login, platform.workspace, platform.application,
                             platform.trust, platform.bundle,    platform.front};
}

}  // namespace

// The directory is made on the first call and shared by later inputs in the process. A TMPDIR that
// is unset or not absolute falls back to /tmp.
const std::string& scratchDirectory() {
  static const std::string directory = [] {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && base[0] == '/' ? base : "/tmp") + "/touchmute-fuzz-XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so it needs the string's writable buffer.
    const char* made = ::mkdtemp(pattern.data());
    if (made == nullptr) std::abort();
    return std::string(made);
  }();
  return directory;
}

FuzzWorld::FuzzWorld(const std::string& directory, const WorldSetup& setup)
    : configDir_(emptied(directory) + "/config"),
      settingsPath_(configDir_ + "/defaults.json"),
      flagPath_(directory + "/touchmute-debug"),
      logPath_(directory + "/touchmute-debug.log"),
      reportPath_(directory + "/touchmute-selftest.txt"),
      desktop(desktopOptions(setup, configDir_)),
      guard(guardServices(desktop)),
      standIn_(guard),
      delegate(appServices(desktop)) {
  // The counter is process-wide and would otherwise carry over from the previous input.
  debugLines = setup.debugLinesAtStart;
  const Platform platform = desktop.platform();
  // The setup keeps bare pointers into flagPath_ and logPath_, so these strings must stay
  // unchanged while it is installed.
  useDebugLog(
      DebugLogSetup{platform.logFiles, platform.wallClock, flagPath_.c_str(), logPath_.c_str()});
  useSelfTest(SelfTestSetup{platform.events, platform.loop, platform.selfTestServices,
                            reportPath_.c_str()});
  setDebugFlag(setup.debugOn);
}

FuzzWorld::~FuzzWorld() {
  // Default setups hold null services, so nothing later reaches this world's desktop or path
  // strings once they are gone.
  useDebugLog(DebugLogSetup{});
  useSelfTest(SelfTestSetup{});
}

void FuzzWorld::launch() {
  sim::SimApplication& application = desktop.application();
  application.setDelegate(&delegate);
  application.setActivationPolicy(activationPolicyAccessory);
  application.run();
}

void FuzzWorld::setDebugFlag(bool on) {
  if (on) {
    std::ofstream(flagPath_).put('1');
  } else {
    std::remove(flagPath_.c_str());
  }
}

}  // namespace touchmute::fuzz
