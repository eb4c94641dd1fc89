#include "platform/sim/hid_system.h"

namespace touchmute::sim {

SimHidSystem::SimHidSystem(InputMonitoring access, SimOutput& output)
    : access_(access),
      output_(output),
      devices_{{
          {HidDeviceId::trackpadPointer, true, 1, 2, "Built-in Trackpad"},
          {HidDeviceId::trackpadDigitizer, true, 13, 5, "Built-in Trackpad"},
          {HidDeviceId::mouse, false, 1, 2, "USB Optical Mouse"},
      }} {}

SimHidSystem::~SimHidSystem() = default;

HidManager* SimHidSystem::managerCreate(std::uint32_t) {
  return reinterpret_cast<HidManager*>(&managers_.emplace_back());
}

void SimHidSystem::setDeviceMatchingMultiple(HidManager* manager,
                                             const std::vector<HidMatch>& matches) {
  if (manager != nullptr) reinterpret_cast<Manager*>(manager)->matches = matches;
}

void SimHidSystem::scheduleWithMainRunLoop(HidManager*) {}

std::int32_t SimHidSystem::managerOpen(HidManager*, std::uint32_t) {
  return 0;
}

bool SimHidSystem::copyDevices(HidManager* manager, std::vector<HidDevice*>& out) {
  out.clear();
  if (manager == nullptr || yieldsNoDeviceSet_) return false;
  const Manager& m = *reinterpret_cast<Manager*>(manager);
  for (Device& device : devices_) {
    bool wanted = !m.matches.has_value();
    if (m.matches) {
      for (const HidMatch& match : *m.matches) wanted = wanted || matches(device, match);
    }
    if (wanted) out.push_back(reinterpret_cast<HidDevice*>(&device));
  }
  return true;
}

bool SimHidSystem::matches(const Device& device, const HidMatch& match) {
  return device.builtIn == match.builtIn && device.usagePage == match.primaryUsagePage &&
         (!match.primaryUsage || device.usage == *match.primaryUsage);
}

SimHidSystem::Device* SimHidSystem::deviceOf(HidDevice* handle) {
  for (Device& device : devices_) {
    if (reinterpret_cast<HidDevice*>(&device) == handle) return &device;
  }
  return nullptr;
}

std::int32_t SimHidSystem::deviceOpen(HidDevice* handle, std::uint32_t options) {
  Device* device = deviceOf(handle);
  if (device == nullptr) return notOpen;
  if (device->failRc != 0) return device->failRc;
  if (access_ != InputMonitoring::granted) return notPermitted;
  device->open = true;
  if ((options & hidOptionsSeizeDevice) != 0) device->seized = true;
  return 0;
}

std::int32_t SimHidSystem::deviceClose(HidDevice* handle, std::uint32_t) {
  Device* device = deviceOf(handle);
  if (device == nullptr || !device->open) return notOpen;
  device->open = false;
  device->seized = false;
  return 0;
}

void SimHidSystem::readDeviceProperty(HidDevice* handle, std::string_view key,
                                      HidProperty& property) {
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

bool SimHidSystem::requestAccess(std::uint32_t) {
  if (access_ == InputMonitoring::undetermined) output_.line("prompt input-monitoring");
  return access_ == InputMonitoring::granted;
}

void SimHidSystem::failOpen(HidDeviceId device, std::int32_t rc) {
  devices_[static_cast<std::size_t>(device)].failRc = rc;
}

bool SimHidSystem::isSeized(HidDeviceId device) const {
  return devices_[static_cast<std::size_t>(device)].seized;
}

HidDevice* SimHidSystem::handleOf(HidDeviceId device) {
  return reinterpret_cast<HidDevice*>(&devices_[static_cast<std::size_t>(device)]);
}

int SimHidSystem::referencesHeld(HidDeviceId device) const {
  return devices_[static_cast<std::size_t>(device)].references;
}

void SimHidSystem::pressButton(std::uint32_t button) {
  if (button < 32) buttonsDown_ |= 1u << button;
}

void SimHidSystem::releaseButton(std::uint32_t button) {
  if (button < 32) buttonsDown_ &= ~(1u << button);
}

}  // namespace touchmute::sim
