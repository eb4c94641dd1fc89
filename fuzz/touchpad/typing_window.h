// Whether a run must pass the pad's stream through exactly: no key opened a typing window, or
// TouchMute was off from the start and never turned on.
#pragma once

#include "fuzz/touchpad/pad_scenario.h"

namespace touchmute::fuzz::touchpad {

// A window-opening press: EV_KEY 1 or 2 of a key below BTN_MISC that is no modifier and no key
// that works the machine (volume, media, ...), made while neither Ctrl nor Super is down on any
// keyboard.
bool opensAWindow(const PadScenario& scenario);

bool expectsPassThrough(const PadScenario& scenario);

}  // namespace touchmute::fuzz::touchpad
