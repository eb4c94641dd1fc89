// The user's hand on a pointing device, the built-in trackpad or the external mouse. Moves and
// drags go to the cursor plus the offset, clamped to the displays; everything else happens at
// the cursor. The trackpad's pointer-kind events come from its pointer device and its gestures
// from its digitizer. Buttons are merged across devices as the HID system merges them: a press
// or release is an event only when it changes the system's state of that button, and a motion
// while any button is down is a drag. Each call delivers its events, then runs what became due.
#pragma once

#include <cstdint>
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
  SimPointer(SimEventSystem& events, SimHidSystem& hid, SimScreen& screen, SimRunLoop& loop,
             HidDeviceId device, std::optional<HidDeviceId> gestureDevice)
      : events_(events),
        hid_(hid),
        screen_(screen),
        loop_(loop),
        device_(device),
        gestureDevice_(gestureDevice) {}
  SimPointer(const SimPointer&) = delete;
  SimPointer& operator=(const SimPointer&) = delete;

  // A hand can only do what a hand can: these return false, and do nothing, for a press of a
  // button this device already holds (`down`, `click`), or a release or drag of one it does not
  // hold (`up`, `drag`).
  bool down(Button button, EventFlags mods = 0);
  bool up(Button button, EventFlags mods = 0);
  bool click(Button button, EventFlags mods = 0);
  bool drag(Button button, double dx, double dy, EventFlags mods = 0);
  void move(double dx, double dy, EventFlags mods = 0);
  void scroll(double dy, EventFlags mods = 0);
  // False (and nothing happens) on a device that makes no gestures.
  bool gesture(GestureKind kind, EventFlags mods = 0);

  bool holds(Button button) const;
  HidDeviceId device() const { return device_; }

 private:
  // A press (down) or release: an event when it changes the system's merged state of the
  // button, or when the device is seized (which then swallows it); otherwise merged away.
  void changeButton(Button button, EventFlags mods, bool down);
  void deliverButton(Button button, EventFlags mods, bool down);
  void motion(double dx, double dy, EventFlags mods);
  // Once a device is let go, the buttons it still holds count again from its next input: each
  // makes its press first, when that turns the system's state of the button down. `input` is
  // the button the input itself releases, which does not count again.
  void countHeldButtons(EventFlags mods, std::optional<Button> input = std::nullopt);

  SimEventSystem& events_;
  SimHidSystem& hid_;
  SimScreen& screen_;
  SimRunLoop& loop_;
  HidDeviceId device_;
  std::optional<HidDeviceId> gestureDevice_;
};

}  // namespace touchmute::sim
