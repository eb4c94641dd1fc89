// The daemon's name for the filter's table of keys that work the machine, kept while the daemon
// still drops those keys itself; the filter's typing logic decides the same.
#pragma once

#include "touchpad/command_keys.h"

namespace touchmute::daemon {

using touchpad::isCommandKey;

}  // namespace touchmute::daemon
