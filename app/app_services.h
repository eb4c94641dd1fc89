// The application services the process entry and the launch sequence need: the application
// object, the SIGUSR1 signal source, the Accessibility trust check and the bundle path.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "guard/accessibility_trust.h"

namespace touchmute {

class ApplicationDelegate {
 public:
  virtual ~ApplicationDelegate() = default;
  virtual void applicationDidFinishLaunching() = 0;
};

inline constexpr int activationPolicyAccessory = 1;

class Application {
 public:
  virtual ~Application() = default;
  // Does not own the delegate.
  virtual void setDelegate(ApplicationDelegate* delegate) = 0;
  virtual bool setActivationPolicy(int policy) = 0;
  // Runs the event loop; calls the delegate's launch callback once launching has finished.
  virtual void run() = 0;
  virtual void terminate() = 0;
};

// A dispatch signal source on the main queue: each signal, or burst of them, runs the handler
// once as an ordinary main-queue block, never in signal context.
class SignalSource {
 public:
  virtual ~SignalSource() = default;
  virtual void setEventHandler(std::function<void()> handler) = 0;
  virtual void resume() = 0;
};

class SignalServices {
 public:
  virtual ~SignalServices() = default;
  // The platform's own number for SIGUSR1.
  virtual int usr1() = 0;
  virtual void ignore(int signal) = 0;
  virtual std::unique_ptr<SignalSource> makeSource(int signal) = 0;
};

class Bundle {
 public:
  virtual ~Bundle() = default;
  virtual std::string bundlePath() = 0;
};

}  // namespace touchmute
