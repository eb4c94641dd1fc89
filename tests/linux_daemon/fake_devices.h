// Devices and time for the daemon without /dev/input: recordings played in virtual time. Each
// fake device's descriptor is an eventfd that is readable while events stamped at or before
// the virtual now are unread, so the daemon's real epoll loop wakes exactly as on a machine.
#pragma once

#include <climits>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/daemon/device_host.h"

namespace touchmute::daemon::testing {

// A readable-or-not descriptor.
class Signal final {
 public:
  Signal();
  ~Signal();
  Signal(const Signal&) = delete;
  Signal& operator=(const Signal&) = delete;
  int fd() const { return fd_; }
  void raise();
  void clear();

 private:
  int fd_;
};

class VirtualClock final : public Clock {
 public:
  std::int64_t nowUs() const override { return now_; }
  int timerFd() const override { return signal_.fd(); }
  void armAt(std::int64_t timeUs) override;
  void disarm() override;
  void acknowledge() override { signal_.clear(); }

  void setNow(std::int64_t timeUs);
  std::optional<std::int64_t> deadline() const { return deadline_; }

 private:
  std::int64_t now_ = 0;
  std::optional<std::int64_t> deadline_;
  Signal signal_;
};

// What a fake device is: udev's words, its description, and the events it will send.
struct FakeDeviceSpec {
  DeviceInfo info;
  touchpad::DeviceDescription description;
  std::vector<touchpad::InputEvent> events;
};

class FakeDeviceHost;

class FakeInputDevice final : public InputDevice {
 public:
  FakeInputDevice(FakeDeviceHost& host, std::string devnode);
  ~FakeInputDevice() override;
  int fd() const override { return signal_.fd(); }
  touchpad::DeviceDescription description() const override;
  DeviceState state() const override;
  ReadStatus read(std::vector<touchpad::InputEvent>& events) override;
  bool grab(std::string& error) override;
  void ungrab() override;

  void tick();

 private:
  FakeDeviceHost& host_;
  std::string devnode_;
  Signal signal_;
};

class FakeClone final : public CloneDevice {
 public:
  explicit FakeClone(std::string devnode, std::vector<touchpad::InputEvent>& written)
      : devnode_(std::move(devnode)), written_(written) {}
  const std::string& devnode() const override { return devnode_; }
  bool write(std::span<const touchpad::InputEvent> events) override {
    written_.insert(written_.end(), events.begin(), events.end());
    return true;
  }

 private:
  std::string devnode_;
  std::vector<touchpad::InputEvent>& written_;
};

class FakeDeviceHost final : public DeviceHost {
 public:
  explicit FakeDeviceHost(const VirtualClock& clock) : clock_(clock) {}

  std::vector<DeviceInfo> enumerate() override;
  int monitorFd() const override { return monitor_.fd(); }
  void readChanges(std::vector<DeviceChange>& changes) override;
  std::unique_ptr<InputDevice> open(const DeviceInfo& device, std::string& error) override;
  std::unique_ptr<CloneDevice> createClone(const touchpad::DeviceDescription& description,
                                           const std::string& phys, std::string& error) override;

  // A device present from the start, or plugged in now (udev reports it at once).
  void add(FakeDeviceSpec spec, bool announce);
  // The device goes away: reads fail and udev reports the removal.
  void remove(const std::string& devnode);
  // Raises the descriptors of the open devices that have events due by now.
  void tick();
  // The earliest unread event time of an open device after now.
  std::optional<std::int64_t> nextEventUs() const;

  struct Device {
    FakeDeviceSpec spec;
    std::size_t cursor = 0;  // next event to read
    bool present = true;
    bool grabbed = false;
    bool grabbedByAnother = false;  // its grabs are refused
    // Events after this reach no reader, as when another program grabs the device, until
    // that program lets go; the kernel's state still follows them.
    std::int64_t deliveredUntilUs = INT64_MAX;
    std::int64_t deliveredAgainFromUs = INT64_MAX;
    // The kernel is this far ahead of the loop once the daemon looks at the device of its own
    // accord (a read or a state), as when the daemon was slow to hear of it: what came in that
    // time is in the state, and readable.
    std::int64_t stateLeadUs = 0;
    std::int64_t kernelUntilUs = INT64_MIN;  // what the kernel has taken beyond now
    // Asking for the state throws away the unread key events, as the kernel's EVIOCGKEY does;
    // their places in spec.events, never read.
    std::vector<std::size_t> flushed;
    // Events that come between the daemon's last read and its grab, as the grab is made: every
    // reader got them, and they wait in the daemon's queue.
    std::vector<touchpad::InputEvent> arriveAtGrab;
    int grabs = 0;
    int opened = 0;
  };
  Device& device(const std::string& devnode) { return devices_.at(devnode); }
  bool refuseUinput = false;
  bool udevIgnoresClones = false;
  std::vector<touchpad::InputEvent> cloneOutput;  // of every clone, in order
  std::optional<touchpad::DeviceDescription> cloneDescription;
  std::string clonePhys;
  int clonesMade = 0;
  std::vector<FakeInputDevice*> open_;
  std::int64_t nowUs() const { return clock_.nowUs(); }

 private:
  const VirtualClock& clock_;
  std::map<std::string, Device> devices_;
  std::deque<DeviceChange> changes_;
  Signal monitor_;
};

}  // namespace touchmute::daemon::testing
