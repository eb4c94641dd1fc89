/*
 * Connects the platform services to the program and runs it. The subsystems are bound first, then
 * the SIGUSR1 self-test is armed, and last the delegate is built and handed to the application,
 * whose event loop holds control until it ends.
 */
#include "app/entry.h"

#include "app/app_delegate.h"
#include "diag/debug_log.h"
#include "diag/self_test.h"
#include "guard/guard.h"

namespace touchmute {

SignalSource* selfTest = nullptr;
Application* app = nullptr;
AppDelegate* delegate = nullptr;

namespace {

// Hands each subsystem the platform services it works over.
void bindSubsystems(const Platform& platform) {
  useDebugLog(DebugLogSetup{platform.logFiles, platform.wallClock});
  useSelfTest(SelfTestSetup{platform.events, platform.loop, platform.selfTestServices});
  Guard::useSharedServices(GuardServices{platform.events, platform.loop, platform.uptime,
                                         platform.defaults, platform.hid, platform.trust});
}

}  // namespace

int touchmuteMain(const Platform& platform) {
  debugLines = 0;
  bindSubsystems(platform);

  // Ignored before the source exists, so an early SIGUSR1 cannot end the process.
  SignalServices& signals = *platform.signals;
  const int usr1 = signals.usr1();
  signals.ignore(usr1);
  // The raw pointer takes over ownership, so the source outlives this call and keeps delivering
  // signals.
  selfTest = signals.makeSource(usr1).release();
  selfTest->setEventHandler([] { runSelfTest(); });
  selfTest->resume();

  app = platform.application;
  // The constructor takes Guard::shared(), so bindSubsystems must have run by now.
  delegate = new AppDelegate(AppDelegateServices{
      platform.loop, platform.defaults, platform.statusBar, platform.login, platform.workspace,
      platform.application, platform.trust, platform.bundle, platform.front});
  // Set before run(), which calls the delegate's launch callback.
  app->setDelegate(delegate);
  app->setActivationPolicy(activationPolicyAccessory);
  app->run();
  return 0;
}

}  // namespace touchmute
