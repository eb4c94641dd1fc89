#include "platform/macos/event_tap.h"

#include "platform/macos/handles.h"

namespace touchmute::macos {

EventTapHolder::~EventTapHolder() {
  if (source_) CFRunLoopSourceInvalidate(source_.get());
  if (port_) CFMachPortInvalidate(port_.get());
}

bool EventTapHolder::create(CGEventTapLocation location, CGEventTapPlacement placement,
                            CGEventTapOptions options, CGEventMask mask) {
  // Create rule: the port is ours to release.
  port_.reset(CGEventTapCreate(location, placement, options, mask, &EventTapHolder::forward, this));
  return static_cast<bool>(port_);
}

void EventTapHolder::addToMainRunLoop() {
  // Create rule for the source; the run loop takes a reference of its own when it is added.
  source_.reset(CFMachPortCreateRunLoopSource(kCFAllocatorDefault, port_.get(), 0));
  if (source_) CFRunLoopAddSource(CFRunLoopGetMain(), source_.get(), kCFRunLoopCommonModes);
}

// The system calls this on the main thread (the source is on the main run loop) for each event
// of the mask and for the two tap-disabled notifications. Returning the event unchanged passes
// it, with no reference added; returning null drops it.
CGEventRef EventTapHolder::forward(CGEventTapProxy proxy, CGEventType type, CGEventRef event,
                                   void* userInfo) {
  const auto* self = static_cast<const EventTapHolder*>(userInfo);
  return toCG(self->callback_(proxy, type, toCore(event), self->userInfo_));
}

}  // namespace touchmute::macos
