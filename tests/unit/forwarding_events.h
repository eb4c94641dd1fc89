// Event services that pass every call on to others, for tests that watch a few of them.
#pragma once

#include <cstdint>
#include <optional>

#include "guard/event_services.h"

namespace touchmute::testing {

// Hands each call unchanged to the event services given at construction and returns their answer,
// with no state of its own but that reference. A test derives from it, overrides the few methods
// it wants to watch, and calls the base version to keep the real effect. Taps, events and sources
// are the wrapped services' own objects, so a handle obtained here can also be given to those
// services directly.
class ForwardingEvents : public EventServices {
 public:
  // Held by reference and not owned, so the wrapped services must outlive this object.
  explicit ForwardingEvents(EventServices& events) : events_(events) {}

  // The callback and its argument go through as given: the wrapped services call it directly, and
  // a derived class does not see events being delivered.
  EventTap* tapCreate(std::uint32_t location, std::uint32_t placement, std::uint32_t options,
                      EventMask mask, TapCallback callback, void* userInfo) override {
    return events_.tapCreate(location, placement, options, mask, callback, userInfo);
  }
  void addTapToMainRunLoop(EventTap* tap) override { events_.addTapToMainRunLoop(tap); }
  void tapEnable(EventTap* tap, bool enable) override { events_.tapEnable(tap, enable); }

  EventFlags flags(const Event* event) override { return events_.flags(event); }
  std::int64_t integerField(const Event* event, EventField field) override {
    return events_.integerField(event, field);
  }
  Point location(const Event* event) override { return events_.location(event); }
  void retain(Event* event) override { events_.retain(event); }
  void release(Event* event) override { events_.release(event); }

  std::optional<Point> cursorPosition() override { return events_.cursorPosition(); }
  void warpCursor(Point to) override { events_.warpCursor(to); }
  bool anyPointerButtonDown() override { return events_.anyPointerButtonDown(); }

  EventSource* sourceCreate(std::int32_t stateId) override { return events_.sourceCreate(stateId); }
  void sourceRelease(EventSource* source) override { events_.sourceRelease(source); }
  Event* createKeyboardEvent(EventSource* source, std::uint16_t virtualKey, bool down) override {
    return events_.createKeyboardEvent(source, virtualKey, down);
  }
  Event* createMouseEvent(EventSource* source, EventType type, Point at,
                          std::uint32_t button) override {
    return events_.createMouseEvent(source, type, at, button);
  }
  void setIntegerField(Event* event, EventField field, std::int64_t value) override {
    events_.setIntegerField(event, field, value);
  }
  void post(std::uint32_t tapLocation, Event* event) override { events_.post(tapLocation, event); }

 private:
  EventServices& events_;
};

}  // namespace touchmute::testing
