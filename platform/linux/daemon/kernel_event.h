// The kernel's `struct input_event` and the filter's event, each made from the other: the
// devices read and write the kernel's, the filter takes its own.
#pragma once

#include <linux/input.h>

#include <cstdint>

#include "touchpad/input_event.h"

namespace touchmute::daemon {

inline touchpad::InputEvent fromKernel(const input_event& e) {
  return touchpad::InputEvent{static_cast<std::int64_t>(e.input_event_sec) * 1'000'000 +
                                  static_cast<std::int64_t>(e.input_event_usec),
                              e.type, e.code, e.value};
}

inline input_event toKernel(const touchpad::InputEvent& e) {
  input_event event{};
  event.input_event_sec = static_cast<decltype(event.input_event_sec)>(e.timeUs / 1'000'000);
  event.input_event_usec = static_cast<decltype(event.input_event_usec)>(e.timeUs % 1'000'000);
  event.type = e.type;
  event.code = e.code;
  event.value = e.value;
  return event;
}

}  // namespace touchmute::daemon
