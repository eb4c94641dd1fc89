/*
 * Carries input events through the registered taps to the cursor and prints what became of them.
 * Device input enters at `deliver` and the program's own events at `post`; both run the taps, move
 * the cursor if a movement survives, and print a verdict. A tap sees input only after it has been
 * added to the run loop and while it is enabled. Disabling the taps leaves each a notification,
 * which waits until `deliverTapDisabledNotifications` hands it over.
 */
#include "platform/sim/event_system.h"

#include <unistd.h>

#include "platform/sim/input_names.h"

namespace touchmute::sim {

namespace {

// Only moves and drags shift the cursor; a button press leaves it in place even when the event
// carries another location.
bool movesCursor(EventType type) {
  return type == event_type::mouseMoved || type == event_type::leftMouseDragged ||
         type == event_type::rightMouseDragged || type == event_type::otherMouseDragged;
}

}  // namespace

SimEventSystem::SimEventSystem(SimScreen& screen, SimHidSystem& hid,
                               SimAccessibility& accessibility, SimOutput& output)
    : screen_(screen), hid_(hid), accessibility_(accessibility), output_(output) {
  // Verdicts are all composed in this one buffer, so reserving space up front spares allocations
  // while input is delivered.
  line_.reserve(64);
}

SimEventSystem::~SimEventSystem() = default;

// Only the HID and session levels are modelled; a tap anywhere else is refused.
EventTap* SimEventSystem::tapCreate(std::uint32_t location, std::uint32_t, std::uint32_t,
                                    EventMask mask, TapCallback callback, void* userInfo) {
  // A null callback is refused here because the taps are later called without a check.
  if (tapRefuse_ || !accessibility_.isProcessTrusted() || callback == nullptr) return nullptr;
  if (location != hidEventTap && location != sessionEventTap) return nullptr;
  if (location == hidEventTap && tapRefuseHid_) return nullptr;
  // Growing a deque at its end leaves the existing elements in place, and taps are not erased, so
  // the handle stays valid as long as this object. The new tap starts enabled but receives nothing
  // until it is added to the run loop.
  Tap& tap = taps_.emplace_back();
  tap.location = location;
  tap.mask = mask;
  tap.callback = callback;
  tap.userInfo = userInfo;
  return reinterpret_cast<EventTap*>(&tap);
}

void SimEventSystem::setTapRefuse(bool refuse) {
  tapRefuse_ = refuse;
  if (!refuse) tapRefuseHid_ = false;
}

std::uint32_t SimEventSystem::tapLocation(const EventTap* tap) const {
  return reinterpret_cast<const Tap*>(tap)->location;
}

void SimEventSystem::addTapToMainRunLoop(EventTap* tap) {
  if (tap != nullptr) reinterpret_cast<Tap*>(tap)->added = true;
}

void SimEventSystem::tapEnable(EventTap* tap, bool enable) {
  if (tap != nullptr) reinterpret_cast<Tap*>(tap)->enabled = enable;
}

EventFlags SimEventSystem::flags(const Event* event) {
  return event == nullptr ? 0 : simEventOf(event)->flags;
}

std::int64_t SimEventSystem::integerField(const Event* event, EventField field) {
  return event == nullptr ? 0 : simEventOf(event)->field(field);
}

Point SimEventSystem::location(const Event* event) {
  return event == nullptr ? Point{} : simEventOf(event)->location;
}

void SimEventSystem::retain(Event* event) {
  pool_.retain(simEventOf(event));
}

void SimEventSystem::release(Event* event) {
  pool_.release(simEventOf(event));
}

std::optional<Point> SimEventSystem::cursorPosition() {
  if (!cursorReadable_) return std::nullopt;
  return screen_.cursor();
}

void SimEventSystem::warpCursor(Point to) {
  screen_.moveCursor(to);
}

bool SimEventSystem::anyPointerButtonDown() {
  return hid_.anyButtonDown();
}

EventSource* SimEventSystem::sourceCreate(std::int32_t) {
  ++liveSources_;
  return reinterpret_cast<EventSource*>(&sources_.emplace_back('\0'));
}

void SimEventSystem::sourceRelease(EventSource* source) {
  // Only the count goes down; the byte behind the handle stays, so a later source never gets the
  // same address.
  if (source != nullptr && liveSources_ > 0) --liveSources_;
}

Event* SimEventSystem::createKeyboardEvent(EventSource*, std::uint16_t virtualKey, bool down) {
  // The caller owns the reference that `acquire` sets and has to release it. Posting does not
  // consume it.
  SimEvent* event = pool_.acquire();
  event->type = down ? event_type::keyDown : event_type::keyUp;
  event->virtualKey = virtualKey;
  event->location = screen_.cursor();
  return handleOf(event);
}

Event* SimEventSystem::createMouseEvent(EventSource*, EventType type, Point at,
                                        std::uint32_t button) {
  SimEvent* event = pool_.acquire();
  event->type = type;
  event->location = at;
  event->buttonNumber = button;
  return handleOf(event);
}

void SimEventSystem::setIntegerField(Event* event, EventField field, std::int64_t value) {
  if (event != nullptr) simEventOf(event)->setField(field, value);
}

void SimEventSystem::post(std::uint32_t, Event* handle) {
  SimEvent* event = simEventOf(handle);
  // No references means the record is back in the pool and may be handed out again, so it is not
  // posted.
  if (event == nullptr || event->references <= 0) return;
  // Overwrites a pid set earlier through `setIntegerField`, and does so before the taps run, so
  // they can tell the program's own events by it.
  event->sourcePid = ::getpid();
  event->flags = 0;
  if (!accessibility_.isProcessTrusted()) {
    printVerdict("posted ", *event, "discarded");
    return;
  }
  pool_.retain(event);  // the taps may drop the caller's reference meanwhile
  const SimEvent* passed = runTaps(event);
  // The type comes from the event as posted but the location from the one the taps returned, so a
  // tap can redirect a movement by changing or replacing the event.
  if (passed != nullptr && movesCursor(event->type)) screen_.moveCursor(passed->location);
  printVerdict("posted ", *event, passed != nullptr ? "passed" : "dropped");
  pool_.release(event);
}

void SimEventSystem::deliver(const HardwareInput& input) {
  SimEvent* event = pool_.acquire();
  event->type = input.type;
  event->flags = input.flags;
  event->location = input.location;
  event->buttonNumber = input.button;
  event->deltaX = input.deltaX;
  // Input from a seized device skips the taps and leaves the cursor alone. Keyboard input names no
  // device and so always goes on to the taps.
  if (input.device && hid_.isSeized(*input.device)) {
    printVerdict("", *event, "seized");
  } else {
    const SimEvent* passed = runTaps(event);
    if (passed != nullptr && movesCursor(event->type)) screen_.moveCursor(passed->location);
    printVerdict("", *event, passed != nullptr ? "passed" : "dropped");
  }
  // Drops the reference taken above, so a callback that wants to keep the event after it returns
  // must retain it.
  pool_.release(event);
}

void SimEventSystem::reportMerged(EventType type, std::uint32_t button) {
  SimEvent event;
  // Serves only to name the event in the printed line, so it lives on the stack and takes nothing
  // from the pool.
  event.type = type;
  event.buttonNumber = button;
  printVerdict("", event, "merged");
}

SimEvent* SimEventSystem::runTaps(SimEvent* event) {
  // By index, over the taps there now: a callback may create a tap, which must not disturb
  // this walk.
  const std::size_t count = taps_.size();
  // A drop at the HID level ends the walk before the session level. Both levels share one count,
  // so a tap created by a callback first sees the next event.
  event = runTapsAt(hidEventTap, count, event);
  return event == nullptr ? nullptr : runTapsAt(sessionEventTap, count, event);
}

SimEvent* SimEventSystem::runTapsAt(std::uint32_t location, std::size_t count, SimEvent* event) {
  // Read once per level: if a tap returns a different event, the remaining taps at this level are
  // still matched against the original type, while the session level reads the type anew.
  const EventType type = event->type;
  // The test compares before it decrements, so a count of 3 visits 2, 1, 0, and a count of 0 ends
  // at once without wrapping.
  for (std::size_t i = count; i-- > 0;) {
    Tap& tap = taps_[i];
    if (tap.location != location || !tap.added || !tap.enabled) continue;
    // The range check must come first, since shifting a 64-bit value by 64 or more is undefined.
    // Type 5, for example, tests the mask bit worth 32.
    if (type >= 64 || (tap.mask & (EventMask{1} << type)) == 0) continue;
    Event* result =
        tap.callback(reinterpret_cast<EventTap*>(&tap), type, handleOf(event), tap.userInfo);
    if (result == nullptr) return nullptr;
    event = simEventOf(result);
  }
  return event;
}

void SimEventSystem::disableTaps(TapDisabledReason reason) {
  for (Tap& tap : taps_) {
    tap.enabled = false;
    // A second call before delivery replaces the reason, so a tap gets one notification carrying
    // the latest one.
    tap.pendingNotification = reason == TapDisabledReason::timeout
                                  ? event_type::tapDisabledByTimeout
                                  : event_type::tapDisabledByUserInput;
  }
}

void SimEventSystem::deliverTapDisabledNotifications() {
  for (std::size_t i = 0; i < taps_.size(); ++i) {
    Tap& tap = taps_[i];
    // A tap not yet added keeps its notification for a later delivery.
    if (!tap.added || !tap.pendingNotification) continue;
    const EventType type = *tap.pendingNotification;
    // Cleared before the callback runs, so that a new disabling from inside the callback stays
    // pending instead of being erased.
    tap.pendingNotification.reset();
    SimEvent* notification = pool_.acquire();
    notification->type = type;
    notification->location = screen_.cursor();
    // The mask is not consulted and the result is ignored. The tap stays disabled unless
    // `tapEnable` is called for it.
    tap.callback(reinterpret_cast<EventTap*>(&tap), type, handleOf(notification), tap.userInfo);
    pool_.release(notification);
  }
}

void SimEventSystem::printVerdict(const char* prefix, const SimEvent& event, const char* verdict) {
  line_ = prefix;
  line_ += eventName(event.type, event.buttonNumber);
  line_ += " -> ";
  line_ += verdict;
  output_.line(line_);
}

}  // namespace touchmute::sim
