// One fuzz input's world: a fresh simulated desktop, a guard standing in for the shared one and
// the application's delegate, wired as the process entry wires them but without its process-wide
// objects, so that one process runs input after input. The settings, the debug log and the
// self-test report live in a scratch directory, never at the real /tmp paths.
#pragma once

#include <string>

#include "app/app_delegate.h"
#include "fuzz/step_decoder.h"
#include "guard/guard.h"
#include "platform/sim/desktop.h"

namespace touchmute::fuzz {

// Where the inputs' files go: made once under $TMPDIR (or /tmp) and emptied before each input.
const std::string& scratchDirectory();

class FuzzWorld final {
 public:
  FuzzWorld(const std::string& directory, const WorldSetup& setup);
  ~FuzzWorld();
  FuzzWorld(const FuzzWorld&) = delete;
  FuzzWorld& operator=(const FuzzWorld&) = delete;

  // Finishes launching the application and runs what is then due.
  void launch();

  const std::string& configDir() const { return configDir_; }
  const std::string& settingsPath() const { return settingsPath_; }
  const std::string& logPath() const { return logPath_; }
  void setDebugFlag(bool on);

 private:
  std::string configDir_;
  std::string settingsPath_;
  std::string flagPath_;
  std::string logPath_;
  std::string reportPath_;

 public:
  sim::SimDesktop desktop;
  Guard guard;

 private:
  SharedGuardStandIn standIn_;

 public:
  AppDelegate delegate;
};

}  // namespace touchmute::fuzz
