// The system's devices: libudev for discovery and hotplug, libevdev for reading and grabbing,
// and libevdev's uinput helper for the clone.
#pragma once

#include <memory>

#include "platform/linux/daemon/device_host.h"

struct libevdev;
struct udev;
struct udev_monitor;

namespace touchmute::daemon {

class EvdevDeviceHost final : public DeviceHost {
 public:
  EvdevDeviceHost();
  ~EvdevDeviceHost() override;
  EvdevDeviceHost(const EvdevDeviceHost&) = delete;
  EvdevDeviceHost& operator=(const EvdevDeviceHost&) = delete;

  // False, with `error`, when udev or its monitor cannot be had.
  bool ready(std::string& error) const;

  std::vector<DeviceInfo> enumerate() override;
  int monitorFd() const override;
  void readChanges(std::vector<DeviceChange>& changes) override;
  std::unique_ptr<InputDevice> open(const DeviceInfo& device, std::string& error) override;
  std::unique_ptr<CloneDevice> createClone(const touchpad::DeviceDescription& description,
                                           const std::string& phys, std::string& error) override;

 private:
  udev* udev_ = nullptr;
  udev_monitor* monitor_ = nullptr;
  std::string error_;
};

// The libevdev side of a description, both ways; kept apart so that they can be checked
// without a device.
touchpad::DeviceDescription describe(const libevdev* device);
// Fills a fresh libevdev with the description; false when libevdev refuses a code.
bool fill(libevdev* device, const touchpad::DeviceDescription& description,
          const std::string& phys);

}  // namespace touchmute::daemon
