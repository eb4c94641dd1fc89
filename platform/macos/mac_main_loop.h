// The main thread's run loop and dispatch queue: NSTimer in the default run-loop mode for
// timers, the main dispatch queue for queued blocks.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

#include <functional>
#include <unordered_map>

#include "guard/main_loop.h"
#include "platform/macos/cf_ref.h"

namespace touchmute::macos {

class MacMainLoop final : public MainLoop {
 public:
  MacMainLoop() = default;
  // Invalidates every timer still scheduled, so that none fires into a destroyed loop.
  ~MacMainLoop() override;
  MacMainLoop(const MacMainLoop&) = delete;
  MacMainLoop& operator=(const MacMainLoop&) = delete;

  TimerId scheduleTimer(double intervalSeconds, bool repeats,
                        std::function<void(TimerId)> action) override;
  void invalidate(TimerId timer) override;
  void async(std::function<void()> block) override;
  void asyncAfter(double seconds, std::function<void()> block) override;

 private:
  void fire(TimerId timer, bool repeats, const std::function<void(TimerId)>& action);

  TimerId nextId_ = 1;
  // The live timers by id. NSTimer is toll-free bridged with CFRunLoopTimerRef, so each is held
  // as one; a one-shot timer leaves the map when it fires, a repeating one when invalidated.
  std::unordered_map<TimerId, CFRef<CFRunLoopTimerRef>> timers_;
};

}  // namespace touchmute::macos
