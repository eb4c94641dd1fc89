// The core names platform objects by opaque handles. On macOS each handle is the framework's
// own reference, reinterpreted: these casts are the one place where the two views meet.
#pragma once

#include <CoreGraphics/CoreGraphics.h>
#include <IOKit/hid/IOHIDDevice.h>
#include <IOKit/hid/IOHIDManager.h>

#include "guard/event_services.h"
#include "seizer/hid_services.h"

namespace touchmute::macos {

// Event* <-> CGEventRef. The core reads events through const handles; CoreGraphics takes a
// non-const reference even for its getters.
inline CGEventRef toCG(Event* event) {
  return reinterpret_cast<CGEventRef>(event);
}
inline CGEventRef toCG(const Event* event) {
  return toCG(const_cast<Event*>(event));
}
inline Event* toCore(CGEventRef event) {
  return reinterpret_cast<Event*>(event);
}

// EventTap* <-> CFMachPortRef (the port CGEventTapCreate returns).
inline CFMachPortRef toCF(EventTap* tap) {
  return reinterpret_cast<CFMachPortRef>(tap);
}
inline EventTap* toCore(CFMachPortRef tap) {
  return reinterpret_cast<EventTap*>(tap);
}

// EventSource* <-> CGEventSourceRef.
inline CGEventSourceRef toCG(EventSource* source) {
  return reinterpret_cast<CGEventSourceRef>(source);
}
inline EventSource* toCore(CGEventSourceRef source) {
  return reinterpret_cast<EventSource*>(source);
}

// HidManager* <-> IOHIDManagerRef, HidDevice* <-> IOHIDDeviceRef.
inline IOHIDManagerRef toIOKit(HidManager* manager) {
  return reinterpret_cast<IOHIDManagerRef>(manager);
}
inline HidManager* toCore(IOHIDManagerRef manager) {
  return reinterpret_cast<HidManager*>(manager);
}
inline IOHIDDeviceRef toIOKit(HidDevice* device) {
  return reinterpret_cast<IOHIDDeviceRef>(device);
}
inline HidDevice* toCore(IOHIDDeviceRef device) {
  return reinterpret_cast<HidDevice*>(device);
}

}  // namespace touchmute::macos
