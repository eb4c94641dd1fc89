/*
 * Keeps three fixed device records, handed out as opaque handles, that carry both the open state
 * changed through the HidServices calls and the button masks changed by the user's hand. Opening
 * goes through permits(), which settles a device's permission once, and a seizing open also
 * empties the device's counted mask. Button calls update the held and counted masks, and
 * mergedButtons() recomputes their union on demand, so no merged value can go stale. A manager
 * holds nothing but its matching, which must be set before copyDevices() or managerOpen() finds a
 * device.
 */
#include "platform/sim/hid_system.h"

namespace touchmute::sim {

// The entries must stay in the order of HidDeviceId, because deviceAt() uses the enum value as the
// array index.
SimHidSystem::SimHidSystem(InputMonitoring access, SimOutput& output)
    : access_(access),
      output_(output),
      devices_{{
          {HidDeviceId::trackpadPointer, true, 1, 2, "Built-in Trackpad"},
          {HidDeviceId::trackpadDigitizer, true, 13, 5, "Built-in Trackpad"},
          {HidDeviceId::mouse, false, 1, 2, "USB Optical Mouse"},
      }} {}

SimHidSystem::~SimHidSystem() = default;

// The handle is the address of the stored Manager. A deque keeps its elements in place when it
// grows at the end; a vector could move them and leave earlier handles dangling.
HidManager* SimHidSystem::managerCreate(std::uint32_t) {
  return reinterpret_cast<HidManager*>(&managers_.emplace_back());
}

void SimHidSystem::setDeviceMatchingMultiple(HidManager* manager,
                                             const std::vector<HidMatch>& matches) {
  if (manager != nullptr) reinterpret_cast<Manager*>(manager)->matches = matches;
}

void SimHidSystem::scheduleWithMainRunLoop(HidManager*) {}

// False means there is no device set at all; matching that was set but fits no device gives true
// with an empty `out`.
bool SimHidSystem::copyDevices(HidManager* manager, std::vector<HidDevice*>& out) {
  out.clear();
  if (manager == nullptr || yieldsNoDeviceSet_) return false;
  const Manager& m = *reinterpret_cast<Manager*>(manager);
  if (!m.matches) return false;
  for (Device& device : devices_) {
    if (matchesAny(device, m)) out.push_back(reinterpret_cast<HidDevice*>(&device));
  }
  return true;
}

// IOKit matches on the registry's PrimaryUsagePage and PrimaryUsage; "Built-In" in a matching
// dictionary is ignored.
bool SimHidSystem::matches(const Device& device, const HidMatch& match) {
  // A match without a usage takes the whole page: page 1 alone fits both the trackpad pointer and
  // the mouse, while page 13 with usage 5 fits the digitizer only.
  return device.usagePage == match.primaryUsagePage &&
         (!match.primaryUsage || device.usage == *match.primaryUsage);
}

bool SimHidSystem::matchesAny(const Device& device, const Manager& manager) {
  if (!manager.matches) return false;
  for (const HidMatch& match : *manager.matches) {
    if (matches(device, match)) return true;
  }
  return false;
}

// Compares addresses instead of casting the handle back, so a null or unknown handle yields
// nullptr and is never dereferenced.
SimHidSystem::Device* SimHidSystem::deviceOf(HidDevice* handle) {
  for (Device& device : devices_) {
    if (reinterpret_cast<HidDevice*>(&device) == handle) return &device;
  }
  return nullptr;
}

// The first call stores the answer for good. A device first opened while access is undetermined is
// stored as refused, and stays so even if setInputMonitoring() grants access later.
bool SimHidSystem::permits(Device& device, bool prompt) {
  if (!device.permitted) {
    if (access_ == InputMonitoring::undetermined && prompt) {
      output_.line("prompt input-monitoring");
    }
    device.permitted = access_ == InputMonitoring::granted;
  }
  return *device.permitted;
}

std::int32_t SimHidSystem::managerOpen(HidManager* manager, std::uint32_t) {
  if (manager == nullptr) return notOpen;
  const Manager& m = *reinterpret_cast<Manager*>(manager);
  bool prompted = false;
  bool refused = false;
  for (Device& device : devices_) {
    // Objects already open or seized are passed over, so a seized device is not turned into a
    // plainly open one.
    if (!matchesAny(device, m) || device.state != ObjectState::closed) continue;
    const bool undecided = !device.permitted;
    if (!permits(device, !prompted)) {
      refused = true;
    } else {
      device.state = ObjectState::open;
    }
    // One call prompts at most once: with access undetermined and two undecided devices, the first
    // prints the prompt and the second is refused silently. A device decided earlier does not use
    // the prompt up.
    prompted = prompted || (undecided && access_ == InputMonitoring::undetermined);
  }
  // One refusal decides the result, yet the devices opened in the same pass stay open.
  return refused ? notPermitted : 0;
}

std::int32_t SimHidSystem::deviceOpen(HidDevice* handle, std::uint32_t options) {
  Device* device = deviceOf(handle);
  if (device == nullptr) return notOpen;
  // Permission comes before the injected failure, so even an open that ends in failRc fixes the
  // device's answer.
  if (!permits(*device, true)) return notPermitted;
  if (device->failRc != 0) return device->failRc;
  if (device->state != ObjectState::closed) return 0;
  if ((options & hidOptionsSeizeDevice) != 0) {
    device->state = ObjectState::seized;
    device->counted = 0;  // its buttons leave the merged state, without any event
  } else {
    device->state = ObjectState::open;
  }
  return 0;
}

// Closing leaves the masks alone: a button held since the seizure stays uncounted until
// countButton() or a new press brings it in.
std::int32_t SimHidSystem::deviceClose(HidDevice* handle, std::uint32_t) {
  Device* device = deviceOf(handle);
  if (device == nullptr || device->state == ObjectState::closed) return notOpen;
  device->state = ObjectState::closed;
  return 0;
}

void SimHidSystem::readDeviceProperty(HidDevice* handle, std::string_view key,
                                      HidProperty& property) {
  // Reset first, so a reused property cannot keep an older value when the handle or key is
  // unknown.
  property.kind = HidProperty::Kind::absent;
  const Device* device = deviceOf(handle);
  if (device == nullptr) return;
  if (key == "Built-In") {
    property.kind = HidProperty::Kind::boolean;
    property.boolean = device->builtIn;
  } else if (key == "PrimaryUsagePage") {
    property.kind = HidProperty::Kind::integer;
    property.integer = device->usagePage;
  } else if (key == "PrimaryUsage") {
    property.kind = HidProperty::Kind::integer;
    property.integer = device->usage;
  } else if (key == "Product") {
    property.kind = HidProperty::Kind::text;
    property.text.assign(device->product);
  }
}

void SimHidSystem::retain(HidDevice* handle) {
  if (Device* device = deviceOf(handle)) ++device->references;
}

void SimHidSystem::release(HidDevice* handle) {
  if (Device* device = deviceOf(handle); device != nullptr && device->references > 0) {
    --device->references;
  }
}

int SimHidSystem::checkAccess(std::uint32_t) {
  return static_cast<int>(access_);
}

void SimHidSystem::requestAccess(std::uint32_t) {
  if (access_ == InputMonitoring::undetermined) output_.line("prompt input-monitoring");
}

void SimHidSystem::failOpen(HidDeviceId id, std::int32_t rc) {
  deviceAt(id).failRc = rc;
}

bool SimHidSystem::isSeized(HidDeviceId id) const {
  return deviceAt(id).state == ObjectState::seized;
}

bool SimHidSystem::isOpen(HidDeviceId id) const {
  return deviceAt(id).state != ObjectState::closed;
}

HidDevice* SimHidSystem::handleOf(HidDeviceId id) {
  return reinterpret_cast<HidDevice*>(&deviceAt(id));
}

int SimHidSystem::referencesHeld(HidDeviceId id) const {
  return deviceAt(id).references;
}

std::uint32_t SimHidSystem::buttonsHeld(HidDeviceId id) const {
  return deviceAt(id).held;
}

std::uint32_t SimHidSystem::buttonsUncounted(HidDeviceId id) const {
  // With held 0b101 and counted 0b001 the result is 0b100.
  return deviceAt(id).held & ~deviceAt(id).counted;
}

std::uint32_t SimHidSystem::mergedButtons() const {
  std::uint32_t merged = 0;
  for (const Device& d : devices_) merged |= d.counted;
  return merged;
}

bool SimHidSystem::pressButton(HidDeviceId id, std::uint32_t button) {
  if (button >= 32) return false;
  const std::uint32_t bit = 1u << button;
  Device& d = deviceAt(id);
  // Set before countButton() runs, since that refuses a button that is not held.
  d.held |= bit;
  if (d.state == ObjectState::seized) return false;
  return countButton(id, button);
}

bool SimHidSystem::releaseButton(HidDeviceId id, std::uint32_t button) {
  if (button >= 32) return false;
  const std::uint32_t bit = 1u << button;
  // Read before the bits are cleared, to detect a real change. If trackpad and mouse both count
  // the left button, releasing one returns false because the other keeps it down; releasing the
  // second returns true.
  const bool wasDown = (mergedButtons() & bit) != 0;
  Device& d = deviceAt(id);
  d.held &= ~bit;
  d.counted &= ~bit;
  return wasDown && (mergedButtons() & bit) == 0;
}

bool SimHidSystem::countButton(HidDeviceId id, std::uint32_t button) {
  // Shifting a 32-bit value by 32 or more is undefined, so such numbers are turned away before the
  // mask is built.
  if (button >= 32) return false;
  const std::uint32_t bit = 1u << button;
  Device& d = deviceAt(id);
  if (d.state == ObjectState::seized || (d.held & bit) == 0) return false;
  const bool wasDown = (mergedButtons() & bit) != 0;
  d.counted |= bit;
  return !wasDown;
}

}  // namespace touchmute::sim
