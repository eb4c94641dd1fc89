// The user's hand on the built-in keyboard: a key press is a key-down and a key-up, after
// which the run loop runs what became due, as after any console command.
#pragma once

#include "guard/event_services.h"
#include "platform/sim/event_system.h"
#include "platform/sim/run_loop.h"
#include "platform/sim/screen.h"

namespace touchmute::sim {

class SimKeyboard final {
 public:
  SimKeyboard(SimEventSystem& events, SimScreen& screen, SimRunLoop& loop)
      : events_(events), screen_(screen), loop_(loop) {}
  SimKeyboard(const SimKeyboard&) = delete;
  SimKeyboard& operator=(const SimKeyboard&) = delete;

  // Presses and releases one key with the modifier flags `mods` held.
  void key(EventFlags mods = 0);

 private:
  SimEventSystem& events_;
  SimScreen& screen_;
  SimRunLoop& loop_;
};

}  // namespace touchmute::sim
