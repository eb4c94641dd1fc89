#include "platform/macos/mac_main_loop.h"

#import <Foundation/Foundation.h>
#include <dispatch/dispatch.h>

#include <cstdint>
#include <memory>
#include <utility>

namespace touchmute::macos {

namespace {

using Block = std::function<void()>;

// The work function of a queued block: runs it once, then frees it.
void runQueuedBlock(void* context) {
  const std::unique_ptr<Block> block(static_cast<Block*>(context));
  (*block)();
}

}  // namespace

MacMainLoop::~MacMainLoop() {
  for (const auto& entry : timers_) CFRunLoopTimerInvalidate(entry.second.get());
}

// scheduledTimerWithTimeInterval:repeats:block: schedules on the current run loop (the main one:
// every caller runs on the main thread) in NSDefaultRunLoopMode only, so no timer fires while a
// menu is being tracked. The block captures a copy of the action and this loop by plain
// pointer: the loop lives as long as the process, and its destructor invalidates the timers.
TimerId MacMainLoop::scheduleTimer(double intervalSeconds, bool repeats,
                                   std::function<void(TimerId)> action) {
  const TimerId id = nextId_++;
  MacMainLoop* loop = this;
  NSTimer* timer = [NSTimer
      scheduledTimerWithTimeInterval:intervalSeconds
                             repeats:repeats
                               block:^(NSTimer* fired) {
                                 // Keeps the timer, and so this block, alive
                                 // until the action returns, whatever the
                                 // action invalidates meanwhile.
                                 NSTimer* __attribute__((objc_precise_lifetime)) firing = fired;
                                 loop->fire(id, repeats, action);
                                 (void)firing;
                               }];
  timers_.emplace(id, CFRef<CFRunLoopTimerRef>::retain((__bridge CFRunLoopTimerRef)timer));
  return id;
}

// A one-shot timer is spent once it fires: it leaves the map before the action runs, so that an
// `invalidate` of its id from the action is ignored like that of any spent timer.
void MacMainLoop::fire(TimerId timer, bool repeats, const std::function<void(TimerId)>& action) {
  if (!repeats) timers_.erase(timer);
  action(timer);
}

void MacMainLoop::invalidate(TimerId timer) {
  const auto found = timers_.find(timer);
  if (found == timers_.end()) return;
  const CFRef<CFRunLoopTimerRef> held = std::move(found->second);
  timers_.erase(found);
  CFRunLoopTimerInvalidate(held.get());
}

// The block is moved into one heap object that the work function frees after running it, so a
// queued block costs one allocation and no copy of what it captured.
void MacMainLoop::async(std::function<void()> block) {
  dispatch_async_f(dispatch_get_main_queue(), new Block(std::move(block)), &runQueuedBlock);
}

void MacMainLoop::asyncAfter(double seconds, std::function<void()> block) {
  const auto delay = static_cast<std::int64_t>(seconds * static_cast<double>(NSEC_PER_SEC));
  dispatch_after_f(dispatch_time(DISPATCH_TIME_NOW, delay), dispatch_get_main_queue(),
                   new Block(std::move(block)), &runQueuedBlock);
}

}  // namespace touchmute::macos
