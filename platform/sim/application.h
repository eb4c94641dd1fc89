// The application object of the simulated desktop. `run` finishes launching (the delegate's
// callback, then whatever is due) and hands the thread to a driver, the console or a test, which
// plays the user until input ends or the application terminates.
#pragma once

#include <functional>

#include "app/app_services.h"
#include "platform/sim/output.h"
#include "platform/sim/run_loop.h"

namespace touchmute::sim {

class SimApplication final : public Application {
 public:
  SimApplication(SimRunLoop& loop, SimOutput& output) : loop_(loop), output_(output) {}
  SimApplication(const SimApplication&) = delete;
  SimApplication& operator=(const SimApplication&) = delete;

  void setDelegate(ApplicationDelegate* delegate) override { delegate_ = delegate; }
  bool setActivationPolicy(int policy) override;
  // Returns when the driver returns, or at once when there is none or the application
  // terminated while launching.
  void run() override;
  // Prints "quit" (once) and stops the driver: `terminated` turns true and a wait of the run
  // loop returns.
  void terminate() override;

  // Called by `run` once launching has finished; it should return soon after `terminated`.
  void setDriver(std::function<void()> driver) { driver_ = std::move(driver); }

  ApplicationDelegate* delegate() const { return delegate_; }
  int activationPolicy() const { return activationPolicy_; }
  bool launched() const { return launched_; }
  bool terminated() const { return terminated_; }

 private:
  SimRunLoop& loop_;
  SimOutput& output_;
  ApplicationDelegate* delegate_ = nullptr;
  std::function<void()> driver_;
  int activationPolicy_ = 0;  // regular, until told otherwise
  bool launched_ = false;
  bool terminated_ = false;
};

}  // namespace touchmute::sim
