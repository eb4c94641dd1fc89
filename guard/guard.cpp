/*
 * Binds a guard to its services and answers what the filter asks for each event: which switches
 * are on and whether the last key is recent enough. No setting is cached here, so a change counts
 * from the next read. Services must be bound before the first shared access builds the lasting
 * guard from them.
 */
#include "guard/guard.h"

#include "guard/settings_store.h"
#include "guard/typing_window.h"
#include "guard/uptime_clock.h"

namespace touchmute {

namespace {

GuardServices sharedServices;
Guard* standIn = nullptr;

}  // namespace

Guard::Guard(const GuardServices& services)
    : seizer_(*services.hid),
      events_(*services.events),
      loop_(*services.loop),
      uptime_(*services.uptime),
      defaults_(*services.defaults),
      trust_(services.trust) {}

Guard::~Guard() {
  // The pending timer's action captures this guard, so it must not outlive it.
  loop_.invalidate(thaw_);
}

Guard& Guard::shared() {
  if (standIn != nullptr) return *standIn;
  // A function-local static is initialised once, safely against concurrent first accesses.
  static Guard* const instance = new Guard(sharedServices);
  return *instance;
}

void Guard::useSharedServices(const GuardServices& services) {
  sharedServices = services;
}

bool Guard::readSwitch(std::string_view key) const {
  return storedBoolean(defaults_.value(key), true);
}

bool Guard::enabled() const {
  return readSwitch("enabled");
}
void Guard::setEnabled(bool value) {
  defaults_.setBool("enabled", value);
}

std::int64_t Guard::windowMs() const {
  const StoredValue stored = defaults_.value("windowMs");
  // Only a stored integer counts: a real 250.0 or a text gives 500.
  return stored.kind == StoredValue::Kind::integer ? stored.integer : 500;
}
void Guard::setWindowMs(std::int64_t value) {
  defaults_.setInteger("windowMs", value);
}

bool Guard::blockScroll() const {
  return readSwitch("blockScroll");
}
void Guard::setBlockScroll(bool value) {
  defaults_.setBool("blockScroll", value);
}

bool Guard::blockCursor() const {
  return readSwitch("blockCursor");
}
void Guard::setBlockCursor(bool value) {
  defaults_.setBool("blockCursor", value);
  if (!value) unfreeze();
}

bool Guard::windowOpen() const {
  // Callers test lastKey_ for 0 first: before any key, an uptime shorter than the window would
  // read as open.
  return typingWindowOpen(lastKey_, uptime_.uptimeNanos(), windowNanos(windowMs()));
}

SharedGuardStandIn::SharedGuardStandIn(Guard& guard) : previous_(standIn) {
  standIn = &guard;
}
SharedGuardStandIn::~SharedGuardStandIn() {
  standIn = previous_;
}

}  // namespace touchmute
