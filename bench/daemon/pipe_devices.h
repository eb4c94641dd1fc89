// Devices made of pipes, for timing the daemon's whole path on a machine without /dev/input:
// the benchmark writes the pad's and the keyboard's events into pipes as the kernel would
// into their event nodes, and the clone's frames go out through one write() to another pipe,
// as they would to /dev/uinput.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/linux/daemon/device_host.h"

namespace touchmute::daemon::bench {

class Pipe final {
 public:
  Pipe();
  ~Pipe();
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  int readEnd() const { return fds_[0]; }
  int writeEnd() const { return fds_[1]; }
  // Writes the events as struct input_event, in one write().
  void send(std::span<const touchpad::InputEvent> events);
  // Reads and drops whatever is waiting.
  void drain();

 private:
  int fds_[2];
};

class PipeDeviceHost final : public DeviceHost {
 public:
  PipeDeviceHost(touchpad::DeviceDescription padDescription,
                 touchpad::DeviceDescription keyboardDescription);
  ~PipeDeviceHost() override;

  std::vector<DeviceInfo> enumerate() override;
  int monitorFd() const override { return monitor_.readEnd(); }
  void readChanges(std::vector<DeviceChange>& changes) override;
  std::unique_ptr<InputDevice> open(const DeviceInfo& device, std::string& error) override;
  std::unique_ptr<CloneDevice> createClone(const touchpad::DeviceDescription& description,
                                           const std::string& phys, std::string& error) override;

  Pipe pad;
  Pipe keyboard;
  Pipe clone;

 private:
  touchpad::DeviceDescription padDescription_;
  touchpad::DeviceDescription keyboardDescription_;
  Pipe monitor_;  // only udev's word that it has taken the clone
  bool cloneAnnounced_ = false;
};

}  // namespace touchmute::daemon::bench
