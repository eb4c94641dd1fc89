// The main thread's run loop and main dispatch queue of the simulated desktop: timers in run-loop
// modes, queued blocks, and descriptor sources (signals, file watches), all run on the one
// thread that calls in. In virtual time nothing ever sleeps: time passes only through
// `advance`, which moves the clock from one due item to the next.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <poll.h>

#include "guard/main_loop.h"
#include "platform/sim/clock.h"
#include "platform/sim/due_heap.h"

namespace touchmute::sim {

enum class RunLoopMode : std::uint8_t { defaultMode = 1, eventTracking = 2 };

// Sets of modes a timer is scheduled in.
using RunLoopModes = std::uint8_t;
namespace run_loop_modes {
inline constexpr RunLoopModes defaultOnly = 1;
inline constexpr RunLoopModes eventTrackingOnly = 2;
inline constexpr RunLoopModes common = 3;
}  // namespace run_loop_modes

// Names one descriptor source; 0 names none.
using SourceId = std::uint64_t;

// Seconds to whole nanoseconds, rounded to the nearest; zero, negative or NaN give 0 and
// anything beyond about 500 years is capped there.
std::uint64_t nanosFromSeconds(double seconds);

class SimRunLoop final : public MainLoop {
 public:
  // A repeating timer never repeats faster than this, as on the real platform.
  static constexpr std::uint64_t minimumRepeatNanos = 100'000;

  explicit SimRunLoop(SimClock& clock);
  ~SimRunLoop() override;
  SimRunLoop(const SimRunLoop&) = delete;
  SimRunLoop& operator=(const SimRunLoop&) = delete;

  // MainLoop: timers in the default mode only; blocks in every mode.
  TimerId scheduleTimer(double intervalSeconds, bool repeats,
                        std::function<void(TimerId)> action) override;
  void invalidate(TimerId timer) override;
  void async(std::function<void()> block) override;
  void asyncAfter(double seconds, std::function<void()> block) override;

  TimerId scheduleTimerInModes(double intervalSeconds, bool repeats,
                               std::function<void(TimerId)> action, RunLoopModes modes);
  // Whether the timer will still fire (scheduled and not invalidated).
  bool isTimerValid(TimerId timer) const;
  // Timers and blocks not yet run, in any mode.
  std::size_t pendingCount() const;
  // Drops every pending timer and block without running it, destroying what they captured
  // while the services those captures refer to are still there (as at quit).
  void discardPending();

  // Only items scheduled in the current mode run. Switching runs nothing by itself: overdue
  // items run at the next `runDue` or `advance`, in order of due time.
  void enterMode(RunLoopMode mode) { mode_ = mode; }
  RunLoopMode mode() const { return mode_; }

  // Calls `onReadable` on the loop's thread whenever `fd` polls readable; the callback must
  // consume what made it readable. A descriptor that reports an error or hang-up is dropped
  // after one last call. The loop does not own the descriptor.
  SourceId addDescriptorSource(int fd, std::function<void()> onReadable);
  void removeDescriptorSource(SourceId source);

  // Runs, without letting time pass, everything already due in the current mode, readable
  // descriptor sources included (polled without waiting), until nothing is left.
  void runDue();
  // Lets `nanos` pass. Virtual time: runs everything due at or before now + nanos in order of
  // due time, then of scheduling, the clock reading each item's due time while it runs, and
  // leaves the clock at now + nanos. Real time: serves everything as it falls due until then.
  void advance(std::uint64_t nanos);

  enum class WaitResult : std::uint8_t { readable, interrupted, failed };
  // Real time: serves timers, blocks and descriptor sources as they fall due until `fd` is
  // readable (or at its end), or `interrupt` was called. In virtual time it runs what is due
  // and then only waits for `fd`.
  WaitResult waitUntilReadable(int fd);
  // Makes the current or next `waitUntilReadable` or real-time `advance` return early.
  void interrupt() { interrupted_ = true; }

 private:
  struct Slot {
    enum class State : std::uint8_t { free, pending, running };
    State state = State::free;
    bool isTimer = false;
    bool repeats = false;
    bool cancelled = false;
    RunLoopModes modes = 0;
    std::uint32_t generation = 1;
    std::uint64_t due = 0;
    std::uint64_t sequence = 0;
    std::uint64_t interval = 0;
    std::function<void(TimerId)> timerAction;
    std::function<void()> block;
  };

  struct Source {
    SourceId id = 0;
    int fd = -1;
    bool removed = false;
    std::function<void()> onReadable;
  };

  std::uint64_t now() { return clock_.uptimeNanos(); }
  std::uint32_t acquireSlot();
  void releaseSlot(std::uint32_t slot);
  void enqueue(std::uint32_t slot);
  DueHeap* nextRunnable();
  void runTop(DueHeap& heap);
  bool runDueItems();
  std::optional<std::uint64_t> nextDue();
  struct PollResult {
    bool sourcesRan = false;
    bool extraReady = false;
    bool failed = false;
  };
  // Polls the sources (and `extraFd` unless it is -1) for up to `timeoutNanos` (none: forever)
  // and calls the readable sources.
  PollResult pollSources(std::optional<std::uint64_t> timeoutNanos, int extraFd);
  void serveUntil(std::uint64_t deadline);

  SimClock& clock_;
  RunLoopMode mode_ = RunLoopMode::defaultMode;
  std::deque<Slot> slots_;
  std::vector<std::uint32_t> freeSlots_;
  DueHeap heaps_[3];  // by modes: default only, event tracking only, common
  std::uint64_t nextSequence_ = 1;
  std::size_t pending_ = 0;

  std::vector<std::unique_ptr<Source>> sources_;
  std::vector<pollfd> pollFds_;
  struct ReadySource {
    SourceId id = 0;
    bool last = false;
  };
  std::vector<ReadySource> readySources_;
  SourceId nextSourceId_ = 1;
  int dispatching_ = 0;
  bool interrupted_ = false;
};

}  // namespace touchmute::sim
