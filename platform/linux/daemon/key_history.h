// The keyboards' recent keys, kept for the filter that is made when the pad is grabbed: it
// learns the modifiers held and the typing window already open, as if it had been there all
// along. Nothing here is logged.
#pragma once

#include <cstdint>
#include <vector>

#include "touchpad/input_event.h"

namespace touchmute::daemon {

struct KeyboardEvent {
  int keyboard = 0;
  touchpad::InputEvent event;
};

class KeyHistory final {
 public:
  // Longer than the longest window, so a replayed history opens any window still open.
  static constexpr std::int64_t keptUs = 10'000'000;

  void record(int keyboard, const touchpad::InputEvent& event);
  // The releases, at `timeUs`, of what `keyboard` holds, which is then forgotten.
  std::vector<KeyboardEvent> forget(int keyboard, std::int64_t timeUs);
  // Presses of the keys still held from before the kept span, then the kept events, in time
  // order.
  std::vector<KeyboardEvent> replay() const;

 private:
  // Flat lists that keep their capacity, so that a key costs no allocation once warm: the
  // recent keys oldest first from `first_`, and each held key with its press.
  std::vector<KeyboardEvent> recent_;
  std::size_t first_ = 0;
  std::vector<KeyboardEvent> held_;
};

}  // namespace touchmute::daemon
