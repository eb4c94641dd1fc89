/*
 * Sorts the devices udev reports into the one touchpad and the keyboards, and has the pad's holder
 * and Keyboards take or drop them. It keeps no pad of its own: each test asks pad_.current()
 * afresh, so a take or release made through the callbacks counts from the very next check. Devices
 * present at start and those added later both pass through consider, while a new choice is matched
 * against what is already held. The tests read choice_, so the choice has to be set before the
 * first devices are taken.
 */
#include "platform/linux/daemon/device_routing.h"

namespace touchmute::daemon {

DeviceRouting::DeviceRouting(DeviceHost& host, const Log& log, std::string touchpadName,
                             Keyboards& keyboards, Pad pad)
    : host_(host),
      log_(log),
      commandLineTouchpad_(std::move(touchpadName)),
      keyboards_(keyboards),
      pad_(std::move(pad)) {}

namespace {

// A device is chosen by the kernel's name for it, or by the printable form touchmutectl devices
// shows, which is what a user copies.
bool named(const DeviceInfo& device, const std::string& name) {
  return device.name == name || device.shownName == name;
}

}  // namespace

// Compared by node, since two devices can carry the same name.
bool DeviceRouting::isThePad(const DeviceInfo& device) const {
  const PadLifecycle* pad = pad_.current();
  return pad != nullptr && pad->info().devnode == device.devnode;
}

bool DeviceRouting::isPadCandidate(const DeviceInfo& device) const {
  if (device.isClone() || !device.property("ID_INPUT_TOUCHPAD", "1")) return false;
  // A name replaces the integration test altogether: an external pad that bears it qualifies, and
  // the built-in one no longer does unless it bears it too.
  if (!touchpadName().empty()) return named(device, touchpadName());
  // The built-in pad: udev's word when it has one, and any pad it says nothing about.
  return !device.property("ID_INPUT_TOUCHPAD_INTEGRATION", "external");
}

// Keyboards, and devices of keys alone such as numeric keypads and macro pads: typing on any of
// them is typing. A pointing device with a few keys is none: its motion would wake the daemon.
bool DeviceRouting::isKeyboard(const DeviceInfo& device) const {
  // The held pad is ruled out before the properties are looked at, or a pad that udev also marks
  // as a keyboard would be opened a second time as one.
  if (device.isClone() || isThePad(device)) return false;
  if (!choice_.leftOutKeyboard.empty() && named(device, choice_.leftOutKeyboard)) return false;
  // This mark outweighs the pointer marks below: one node that is both keyboard and mouse counts
  // as a keyboard.
  if (device.property("ID_INPUT_KEYBOARD", "1")) return true;
  if (!device.property("ID_INPUT_KEY", "1")) return false;
  for (const char* pointer :
       {"ID_INPUT_MOUSE", "ID_INPUT_TOUCHPAD", "ID_INPUT_TABLET", "ID_INPUT_TOUCHSCREEN",
        "ID_INPUT_JOYSTICK", "ID_INPUT_POINTINGSTICK"})
    if (device.property(pointer, "1")) return false;
  return true;
}

std::vector<DeviceRouting::SeenDevice> DeviceRouting::survey(
    const std::vector<DeviceInfo>& present) const {
  // Each entry points into `present`, so that vector must outlive the result and stay unchanged.
  std::vector<SeenDevice> seen;
  for (const DeviceInfo& device : present) {
    if (device.devnode.empty() || device.isClone()) continue;
    if (device.property("ID_INPUT_TOUCHPAD", "1")) {
      SeenDevice d{"touchpad", &device, isThePad(device), {}};
      if (!d.used) {
        d.why = !touchpadName().empty() ? "not the touchpad chosen, \"" + touchpadName() + "\""
                : !isPadCandidate(device)
                    ? "an external touchpad; choose it with: touchmutectl touchpad NAME"
                    : "another touchpad is used; choose with: touchmutectl touchpad NAME";
      }
      seen.push_back(std::move(d));
    } else if (device.property("ID_INPUT_KEY", "1") || device.property("ID_INPUT_KEYBOARD", "1")) {
      SeenDevice d{"keyboard", &device, keyboards_.has(device.devnode), {}};
      if (!d.used) {
        d.why = !choice_.leftOutKeyboard.empty() && named(device, choice_.leftOutKeyboard)
                    ? "left out by choice (touchmutectl leave-out --none takes it back)"
                : isKeyboard(device) ? "not opened; see the journal"
                                     : "a pointing device with keys: its keys are no typing";
      }
      seen.push_back(std::move(d));
    }
  }
  return seen;
}

void DeviceRouting::takePresent() {
  for (const DeviceInfo& device : host_.enumerate()) consider(device);
  if (pad_.current() == nullptr) {
    log_.warning(touchpadName().empty()
                     ? "no built-in touchpad yet; waiting for one"
                     : "no touchpad named \"" + touchpadName() + "\" yet; waiting for it");
  }
}

// Runs for devices already held too, as the host may report a changed device as an added one; the
// isThePad and has checks keep it from being taken twice.
void DeviceRouting::consider(const DeviceInfo& device) {
  if (device.devnode.empty()) return;
  if (device.isClone()) {
    pad_.cloneReported(device);
    return;
  }
  if (pad_.current() == nullptr && isPadCandidate(device)) {
    pad_.take(device);
  } else if (isPadCandidate(device) && !isThePad(device)) {
    log_.notice("another touchpad, not taken: " + device.shownName + " (" + device.devnode +
                "); choose one with: touchmutectl touchpad NAME");
  }
  // After the pad's turn, so that a device just taken as the pad is no longer seen as a keyboard.
  if (isKeyboard(device) && !keyboards_.has(device.devnode)) keyboards_.take(device);
}

void DeviceRouting::findPad() {
  for (const DeviceInfo& device : host_.enumerate()) {
    // Asked before each device, so the first candidate that ends up held stops the search.
    if (pad_.current() != nullptr) return;
    if (isPadCandidate(device)) pad_.take(device);
  }
}

void DeviceRouting::choose(const DeviceChoice& choice) {
  // Stored first, because both tests below read it. With pad A held and B now named, A is no
  // candidate any more, is released, and the first device named B is taken; if the choice still
  // fits A, A stays held throughout.
  choice_ = choice;
  if (const PadLifecycle* pad = pad_.current(); pad != nullptr && !isPadCandidate(pad->info()))
    pad_.release("another touchpad was chosen");
  const std::vector<DeviceInfo> present = host_.enumerate();
  if (pad_.current() == nullptr) {
    for (const DeviceInfo& device : present) {
      if (pad_.current() != nullptr) break;
      if (isPadCandidate(device)) pad_.take(device);
    }
  }
  // Keyboards come after the pad, since isKeyboard depends on which pad is held by now.
  for (const DeviceInfo& device : present) {
    if (device.devnode.empty()) continue;
    const bool held = keyboards_.has(device.devnode);
    if (held && !isKeyboard(device)) keyboards_.drop(device.devnode, "left out by choice");
    if (!held && isKeyboard(device)) keyboards_.take(device);
  }
}

void DeviceRouting::readChanges() {
  changes_.clear();
  host_.readChanges(changes_);
  for (const DeviceChange& change : changes_) {
    const DeviceInfo& device = change.device;
    if (change.action == DeviceChange::Action::add) {
      consider(device);
      continue;
    }
    if (isThePad(device)) {
      // Released first: findPad returns at once while a pad is still held.
      pad_.release("removed");
      findPad();
    }
    keyboards_.drop(device.devnode, "removed");
  }
}

}  // namespace touchmute::daemon
