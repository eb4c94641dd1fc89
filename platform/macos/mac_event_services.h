// The event platform interface on Quartz event services (CoreGraphics) and the CoreFoundation
// run loop: the guard's tap, event fields, the cursor and the self-test's synthetic input.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "guard/event_services.h"
#include "platform/macos/event_tap.h"

namespace touchmute::macos {

class MacEventServices final : public EventServices {
 public:
  MacEventServices() = default;
  MacEventServices(const MacEventServices&) = delete;
  MacEventServices& operator=(const MacEventServices&) = delete;

  EventTap* tapCreate(std::uint32_t location, std::uint32_t placement, std::uint32_t options,
                      EventMask mask, TapCallback callback, void* userInfo) override;
  void addTapToMainRunLoop(EventTap* tap) override;
  void tapEnable(EventTap* tap, bool enable) override;

  EventFlags flags(const Event* event) override;
  std::int64_t integerField(const Event* event, EventField field) override;
  Point location(const Event* event) override;
  void retain(Event* event) override;
  void release(Event* event) override;

  std::optional<Point> cursorPosition() override;
  // Warps, then re-associates the mouse with the cursor: see the definition.
  void warpCursor(Point to) override;
  bool anyPointerButtonDown() override;

  EventSource* sourceCreate(std::int32_t stateId) override;
  void sourceRelease(EventSource* source) override;
  Event* createKeyboardEvent(EventSource* source, std::uint16_t virtualKey, bool down) override;
  Event* createMouseEvent(EventSource* source, EventType type, Point at,
                          std::uint32_t button) override;
  void setIntegerField(Event* event, EventField field, std::int64_t value) override;
  void post(std::uint32_t tapLocation, Event* event) override;

 private:
  // Every tap created, each owning its port and source; the core keeps only the handle.
  std::vector<std::unique_ptr<EventTapHolder>> taps_;
};

}  // namespace touchmute::macos
