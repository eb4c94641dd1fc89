// The keyboards' side of the touchpad filter: the typing window on the keys' own time, and the
// modifiers held, as the union over every keyboard the driver reads.
#pragma once

#include <cstdint>
#include <vector>

#include "touchpad/input_event.h"

namespace touchmute::touchpad {

class TypingKeys final {
 public:
  // Applies one EV_KEY event of keyboard `keyboard`. A window-opening press starts or extends
  // the window to last `windowUs` from its time; returns true when it opened a closed window.
  bool key(int keyboard, const InputEvent& event, std::int64_t windowUs);

  bool windowOpen(std::int64_t timeUs) const;

  // Opens the window at `timeUs` for `lengthUs`, as a press would, to let the user try what a
  // press does; a window already open for longer keeps its end. True when it opened a closed one.
  bool openFor(std::int64_t timeUs, std::int64_t lengthUs);

  // Shift, Ctrl, Alt, AltGr or Super is down on some keyboard.
  bool modifierHeld() const;

  // One of those modifier keys (CapsLock is none).
  static bool isModifierKey(std::uint16_t code);
  // A press of this key is typing: it opens the window unless a modifier makes it a shortcut.
  static bool types(std::uint16_t code);
  // The modifier keys `keyboard` holds, as its events said.
  std::vector<std::uint16_t> modifiersHeldBy(int keyboard) const;

 private:
  struct Keyboard {
    int id = 0;
    std::uint8_t down = 0;  // one bit per modifier key, so either Shift may lift alone
  };

  Keyboard& keyboard(int id);
  unsigned heldModifiers() const;

  std::vector<Keyboard> keyboards_;
  bool typed_ = false;
  std::int64_t lastKeyUs_ = 0;
  std::int64_t lengthUs_ = 0;  // the length in force at the last press: a window keeps its own
};

}  // namespace touchmute::touchpad
