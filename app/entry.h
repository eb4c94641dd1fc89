// The process entry: sets up the process-wide objects, arms the SIGUSR1 self-test and runs the
// application's event loop.
#pragma once

#include <memory>

#include "app/app_services.h"
#include "app/platform.h"

namespace touchmute {

class AppDelegate;

// Process-wide objects, each set once by `touchmuteMain` and kept for the process's life.
extern std::unique_ptr<SignalSource> selfTest;
extern Application* app;
extern std::unique_ptr<AppDelegate> delegate;

// The program's main: returns 0 only if the event loop ever returns.
int touchmuteMain(const Platform& platform);

}  // namespace touchmute
