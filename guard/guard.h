// The input guard: the one object that knows the settings, the typing window, the swallowed
// presses, the cursor freeze and the event tap, and decides every input event.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "guard/button_set.h"
#include "guard/event_classes.h"
#include "guard/event_services.h"
#include "guard/front_application.h"
#include "guard/guard_services.h"
#include "guard/main_loop.h"
#include "seizer/trackpad_seizer.h"

namespace touchmute {

class AccessibilityTrust;
class SettingsStore;
class UptimeClock;

class Guard final {
 public:
  explicit Guard(const GuardServices& services);
  ~Guard();
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;

  // The process-wide guard, built on first access over the services bound with
  // `useSharedServices`, and never destroyed.
  static Guard& shared();
  static void useSharedServices(const GuardServices& services);

  // Settings: every read and write goes straight to the store.
  bool enabled() const;
  void setEnabled(bool value);
  std::int64_t windowMs() const;
  void setWindowMs(std::int64_t value);
  bool blockScroll() const;
  void setBlockScroll(bool value);
  bool blockCursor() const;
  void setBlockCursor(bool value);  // false also ends a freeze
  // Bundle identifiers of the applications in front of which the guard stands aside.
  static constexpr std::string_view excludedAppsKey = "excludedApps";
  std::vector<std::string> excludedApps() const;
  void setExcludedApps(const std::vector<std::string>& bundleIds);  // takes effect at once

  // The application in front, as last told; nothing while none is known.
  const std::optional<FrontApplication>& frontApplication() const { return front_; }
  void setFrontApplication(std::optional<FrontApplication> application);
  // Reads `excludedApps` again, after a writer other than `setExcludedApps` changed it.
  void excludedAppsChanged() { updateExclusion(); }
  // Whether the application in front is excluded: the guard then acts as if `enabled` were
  // off, without touching it.
  bool frontExcluded() const { return frontExcluded_; }

  std::int64_t blockedCount() const { return blockedCount_; }
  void setBlockedCount(std::int64_t value) { blockedCount_ = value; }
  std::int64_t movesFrozen() const { return movesFrozen_; }
  void setMovesFrozen(std::int64_t value) { movesFrozen_ = value; }
  const std::optional<Point>& frozenAt() const { return frozenAt_; }
  EventTap* tap() const { return tap_; }
  std::uint64_t lastKey() const { return lastKey_; }
  const ButtonSet& swallowedButtons() const { return swallowedButtons_; }
  TrackpadSeizer& seizer() { return seizer_; }

  // Decides one event: returns it to pass it on, nullptr to drop it.
  Event* handle(EventType type, Event* event);
  // Creates, attaches and enables the event tap, at the HID level or, when the system refuses
  // that to a trusted process, at the session level; false when the platform refuses both.
  bool install();
  // Ends a freeze if one is in force and cancels the pending thaw in any case.
  void unfreeze();

  static constexpr EventClass clickDowns{1, 3, 25};
  static constexpr EventClass clickUps{2, 4, 26};
  static constexpr EventClass drags{6, 7, 27};
  static constexpr EventClass gestures{18, 19, 20, 29, 30, 31, 32, 34};

  // The types the tap listens to: key down, scroll, move and the four classes.
  static EventMask tapEventMask();

 private:
  void freeze();
  Event* holdMove(Event* event);
  void followUpMove(Point heldAt, Point before, Event* held);
  bool windowOpen() const;
  void traceEvent(EventType type, Event* event);
  bool readSwitch(std::string_view key) const;
  EventTap* createTap(std::uint32_t location);
  void updateExclusion();

  TrackpadSeizer seizer_;
  EventServices& events_;
  MainLoop& loop_;
  UptimeClock& uptime_;
  SettingsStore& defaults_;
  AccessibilityTrust* trust_;
  std::int64_t blockedCount_ = 0;
  std::int64_t movesFrozen_ = 0;
  std::optional<Point> frozenAt_;
  TimerId thaw_ = 0;
  std::uint64_t lastKey_ = 0;
  ButtonSet swallowedButtons_;
  EventTap* tap_ = nullptr;
  std::optional<FrontApplication> front_;
  // Kept apart from the list, so each event pays one read of it and never a lookup.
  bool frontExcluded_ = false;
  std::string excludedInFront_;  // the bundle identifier, while `frontExcluded_`
};

// Lets a test stand its own guard in for `Guard::shared()` while it lives.
class SharedGuardStandIn final {
 public:
  explicit SharedGuardStandIn(Guard& guard);
  ~SharedGuardStandIn();
  SharedGuardStandIn(const SharedGuardStandIn&) = delete;
  SharedGuardStandIn& operator=(const SharedGuardStandIn&) = delete;

 private:
  Guard* previous_;
};

}  // namespace touchmute
