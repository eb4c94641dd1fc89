// The process entry: sets up the process-wide objects, arms the SIGUSR1 self-test and runs the
// application's event loop.
#pragma once

#include "app/app_services.h"
#include "app/platform.h"

namespace touchmute {

class AppDelegate;

// Process-wide objects, each set once by `touchmuteMain` and never released: the process ends
// with them.
extern SignalSource* selfTest;
extern Application* app;
extern AppDelegate* delegate;

// The program's main: returns 0 only if the event loop ever returns.
int touchmuteMain(const Platform& platform);

}  // namespace touchmute
