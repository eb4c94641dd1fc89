// The event side of the simulated system (Quartz event services): event taps, the events
// themselves, the cursor, synthetic events and posting, and the road every input event takes
// from its device through the seize check and the taps to the cursor and the printed verdict.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "guard/event_services.h"
#include "platform/sim/accessibility.h"
#include "platform/sim/event.h"
#include "platform/sim/hid_system.h"
#include "platform/sim/output.h"
#include "platform/sim/screen.h"

namespace touchmute::sim {

enum class TapDisabledReason : std::uint8_t { timeout, userInput };

// One input event as a device produces it.
struct HardwareInput {
  EventType type = 0;
  EventFlags flags = 0;
  Point location;
  std::uint32_t button = 0;
  std::int64_t deltaX = 0;
  std::optional<HidDeviceId> device;  // none: the keyboard, which is never seized
};

class SimEventSystem final : public EventServices {
 public:
  SimEventSystem(SimScreen& screen, SimHidSystem& hid, SimAccessibility& accessibility,
                 SimOutput& output);
  ~SimEventSystem() override;
  SimEventSystem(const SimEventSystem&) = delete;
  SimEventSystem& operator=(const SimEventSystem&) = delete;

  // EventServices.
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
  void warpCursor(Point to) override;
  bool anyPointerButtonDown() override;
  EventSource* sourceCreate(std::int32_t stateId) override;
  void sourceRelease(EventSource* source) override;
  Event* createKeyboardEvent(EventSource* source, std::uint16_t virtualKey, bool down) override;
  Event* createMouseEvent(EventSource* source, EventType type, Point at,
                          std::uint32_t button) override;
  void setIntegerField(Event* event, EventField field, std::int64_t value) override;
  // Sends the event through the taps with the program's pid and no modifier flags, or discards
  // it when the process lacks the Accessibility permission; prints "posted EVENT -> VERDICT".
  void post(std::uint32_t tapLocation, Event* event) override;

  // Delivers one event from a device and prints "EVENT -> passed|dropped|seized".
  void deliver(const HardwareInput& input);
  // A press or release that left the system's merged button state as it was: no event reaches
  // the system; prints "EVENT -> merged".
  void reportMerged(EventType type, std::uint32_t button);

  // The system disables every tap: they see nothing until the notification reaches them.
  void disableTaps(TapDisabledReason reason);
  // Hands each disabled tap its pending notification; the console does this as a wait begins.
  void deliverTapDisabledNotifications();
  // Refuses taps at every level; off also ends the refusal at the HID level.
  void setTapRefuse(bool refuse);
  bool tapRefuse() const { return tapRefuse_; }
  // Refuses taps at the HID level only, as Apple's reference says the system does for a process
  // that is not running as root.
  void setTapRefuseHid(bool refuse) { tapRefuseHid_ = refuse; }
  bool tapRefuseHid() const { return tapRefuseHid_; }
  // Where a tap that exists was created: hidEventTap or sessionEventTap.
  std::uint32_t tapLocation(const EventTap* tap) const;
  // Taps created so far.
  std::size_t tapCount() const { return taps_.size(); }

  // Failure path: the cursor position cannot be read (no event can be created for it).
  void setCursorReadable(bool readable) { cursorReadable_ = readable; }

  // Events and sources created and not yet released.
  std::size_t liveEvents() const { return pool_.liveCount(); }
  std::size_t liveSources() const { return liveSources_; }

 private:
  struct Tap {
    std::uint32_t location = hidEventTap;
    EventMask mask = 0;
    TapCallback callback = nullptr;
    void* userInfo = nullptr;
    bool added = false;
    bool enabled = true;
    std::optional<EventType> pendingNotification;
  };

  // Runs the event through every tap that sees it, those at the HID level first, then those at
  // the session level, newest first at each; the event that goes on, or nullptr when a tap
  // dropped it.
  SimEvent* runTaps(SimEvent* event);
  SimEvent* runTapsAt(std::uint32_t location, std::size_t count, SimEvent* event);
  void printVerdict(const char* prefix, const SimEvent& event, const char* verdict);

  SimScreen& screen_;
  SimHidSystem& hid_;
  SimAccessibility& accessibility_;
  SimOutput& output_;
  SimEventPool pool_;
  std::deque<Tap> taps_;
  std::deque<char> sources_;  // each source is one stable byte; only its address matters
  std::size_t liveSources_ = 0;
  bool tapRefuse_ = false;
  bool tapRefuseHid_ = false;
  bool cursorReadable_ = true;
  std::string line_;
};

}  // namespace touchmute::sim
