// The user's hand on a pointing device, the built-in trackpad or the external mouse. Moves and
// drags go to the cursor plus the offset, clamped to the displays; everything else happens at
// the cursor. The trackpad's pointer-kind events come from its pointer device and its gestures
// from its digitizer. Each call delivers its events, then runs what became due.
#pragma once

#include <optional>

#include "guard/event_services.h"
#include "platform/sim/event_system.h"
#include "platform/sim/hid_system.h"
#include "platform/sim/input_names.h"
#include "platform/sim/run_loop.h"
#include "platform/sim/screen.h"

namespace touchmute::sim {

class SimPointer final {
 public:
  // `gestureDevice` is none for a device that makes no gestures.
  SimPointer(SimEventSystem& events, SimScreen& screen, SimRunLoop& loop, HidDeviceId device,
             std::optional<HidDeviceId> gestureDevice)
      : events_(events),
        screen_(screen),
        loop_(loop),
        device_(device),
        gestureDevice_(gestureDevice) {}
  SimPointer(const SimPointer&) = delete;
  SimPointer& operator=(const SimPointer&) = delete;

  void down(Button button, EventFlags mods = 0);
  void up(Button button, EventFlags mods = 0);
  void click(Button button, EventFlags mods = 0);
  void drag(Button button, double dx, double dy, EventFlags mods = 0);
  void move(double dx, double dy, EventFlags mods = 0);
  void scroll(double dy, EventFlags mods = 0);
  // False (and nothing happens) on a device that makes no gestures.
  bool gesture(GestureKind kind, EventFlags mods = 0);

 private:
  void press(Button button, EventFlags mods, bool down);
  void deliverMotion(EventType type, Button button, double dx, double dy, EventFlags mods);

  SimEventSystem& events_;
  SimScreen& screen_;
  SimRunLoop& loop_;
  HidDeviceId device_;
  std::optional<HidDeviceId> gestureDevice_;
};

}  // namespace touchmute::sim
