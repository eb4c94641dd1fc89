// The two displays and the cursor on them. The cursor never leaves the union of the displays:
// every position it is given is clamped into it first.
#pragma once

#include "guard/event_services.h"

namespace touchmute::sim {

class SimScreen final {
 public:
  static constexpr Point cursorAtStart{720.0, 450.0};

  SimScreen() = default;
  SimScreen(const SimScreen&) = delete;
  SimScreen& operator=(const SimScreen&) = delete;

  // x into [-1280, 1440]; then y into [0, 800] on the left display (x < 0), else [0, 900].
  // A NaN coordinate goes to the lower bound.
  static Point clamp(Point p);

  Point cursor() const { return cursor_; }
  void moveCursor(Point to) { cursor_ = clamp(to); }

 private:
  Point cursor_ = cursorAtStart;
};

}  // namespace touchmute::sim
