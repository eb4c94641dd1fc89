// The keyboards' recent keys, kept for the filter that is made when the pad is grabbed: it
// learns the modifiers held and the typing window already open, as if it had been there all
// along. Nothing here is logged.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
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
  std::deque<KeyboardEvent> recent_;
  std::map<int, std::map<std::uint16_t, touchpad::InputEvent>> held_;
};

}  // namespace touchmute::daemon
