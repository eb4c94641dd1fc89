/*
 * Reads the cursor once, before the key-down, and sends the key-up from the same input record.
 */
#include "platform/sim/keyboard.h"

namespace touchmute::sim {

void SimKeyboard::key(EventFlags mods) {
  HardwareInput input;
  input.flags = mods;
  input.location = screen_.cursor();
  input.type = event_type::keyDown;
  events_.deliver(input);
  input.type = event_type::keyUp;
  events_.deliver(input);
  loop_.runDue();
}

}  // namespace touchmute::sim
