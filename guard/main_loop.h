// The main thread's run loop and dispatch queue, as the guard, the launch sequence and the
// self-test use them: default-mode timers and blocks queued on the main queue.
#pragma once

#include <cstdint>
#include <functional>

namespace touchmute {

// Names one scheduled timer; 0 names none.
using TimerId = std::uint64_t;

class MainLoop {
 public:
  virtual ~MainLoop() = default;

  // A timer on the main run loop in its default mode only: it never fires while the loop runs
  // in another mode (a menu being tracked). The action receives the id of the timer that fired.
  virtual TimerId scheduleTimer(double intervalSeconds, bool repeats,
                                std::function<void(TimerId)> action) = 0;
  // Stops a timer for good; an id that is spent, unknown or 0 is ignored.
  virtual void invalidate(TimerId timer) = 0;

  // Blocks on the main dispatch queue: they run on the main thread in every mode, in the order
  // queued (for the same deadline).
  virtual void async(std::function<void()> block) = 0;
  virtual void asyncAfter(double seconds, std::function<void()> block) = 0;
};

}  // namespace touchmute
