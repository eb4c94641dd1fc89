// One event tap with its run-loop source, and the core's callback that it forwards every event
// to. The tap calls back with this object as its user data, so the object must stay where it
// is for as long as the tap lives: it is held by pointer and never copied or moved.
#pragma once

#include <CoreGraphics/CoreGraphics.h>

#include "guard/event_services.h"
#include "platform/macos/cf_ref.h"

namespace touchmute::macos {

class EventTapHolder final {
 public:
  EventTapHolder(TapCallback callback, void* userInfo) : callback_(callback), userInfo_(userInfo) {}
  // Invalidates the source (which takes it out of every run-loop mode) and the tap's port.
  ~EventTapHolder();
  EventTapHolder(const EventTapHolder&) = delete;
  EventTapHolder& operator=(const EventTapHolder&) = delete;

  // CGEventTapCreate with this object as its user data; false when the system refuses the tap
  // (as a rule, for lack of the Accessibility permission).
  bool create(CGEventTapLocation location, CGEventTapPlacement placement, CGEventTapOptions options,
              CGEventMask mask);
  // CFMachPortCreateRunLoopSource (order 0), added to the main run loop in the common modes.
  void addToMainRunLoop();

  CFMachPortRef port() const { return port_.get(); }

 private:
  static CGEventRef forward(CGEventTapProxy proxy, CGEventType type, CGEventRef event,
                            void* userInfo);

  TapCallback callback_;
  void* userInfo_;
  CFRef<CFMachPortRef> port_;
  CFRef<CFRunLoopSourceRef> source_;
};

}  // namespace touchmute::macos
