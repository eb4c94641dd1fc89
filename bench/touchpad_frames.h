// One touchpad frame through the Linux filter, shared by the timed benchmarks and the
// instruction count so both measure the same work: the Synaptics clickpad's recorded
// two-finger scroll, a different real frame every operation, time moving on 12.5 ms a frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "touchpad/touchpad_filter.h"

namespace touchmute::bench {

enum class TouchpadScene {
  outsideWindow,   // no key: every frame passes exactly
  hiddenInWindow,  // both fingers landed inside the window: every frame is dropped
  palmsInWindow,   // both fingers landed before it and became palms: frames pass
  wholeScroll,     // landing, motion and lift in turn, no window: every frame passes
};

class TouchpadFrames final {
 public:
  explicit TouchpadFrames(TouchpadScene scene);

  // One frame in, what it writes out; returns the number of events written.
  std::size_t step();
  // Empty when one more frame gives what the scene expects.
  std::string problem();

 private:
  void typeKey();

  TouchpadScene scene_;
  touchpad::TouchpadFilter filter_;
  std::vector<touchpad::InputEvent> recording_;  // every frame, read once, as a driver holds it
  std::vector<std::size_t> frameEnds_;
  std::span<touchpad::InputEvent> frame_;
  std::vector<touchpad::InputEvent> out_;
  std::size_t next_ = 0;  // the next frame's index
  std::int64_t timeUs_ = 0;
  std::uint64_t frames_ = 0;
};

}  // namespace touchmute::bench
