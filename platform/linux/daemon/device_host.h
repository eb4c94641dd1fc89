// The daemon's view of the system's input devices: what udev says of them, the open devices it
// reads and grabs, and the uinput clone it writes. It is an interface so that the loop, hotplug
// and control can run on recordings in virtual time where there is no /dev/input.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "touchpad/device_description.h"
#include "touchpad/input_event.h"
#include "touchpad/touchpad_filter.h"

namespace touchmute::daemon {

// The phys string every clone starts with, so that the daemon never takes its own clone for a
// keyboard or a touchpad, and knows udev's report of it.
inline constexpr const char* clonePhysMarker = "touchmute-clone";

// One event node as udev describes it.
struct DeviceInfo {
  std::string devnode;  // /dev/input/eventN
  std::string name;     // the kernel's, byte for byte: for --touchpad and the clone
  std::string phys;
  // The udev properties the daemon reads: ID_INPUT_*, LIBINPUT_FUZZ_*.
  std::map<std::string, std::string> properties;
  // `name` made printable (printable_name.h), set with it: what every line shows.
  std::string shownName;

  bool isClone() const { return phys.starts_with(clonePhysMarker); }
  bool property(const std::string& key, const std::string& value) const {
    auto found = properties.find(key);
    return found != properties.end() && found->second == value;
  }
};

// The clone's phys: the marker, the pad's integration for the packaged udev rule to give the
// clone (libinput pairs an internal pad with the lid switch, an external one never), then the
// pad's own phys. "touchmute-clone:internal/isa0060/serio1/input0".
std::string clonePhysFor(const DeviceInfo& pad);

struct DeviceChange {
  enum class Action : std::uint8_t { add, remove };
  Action action = Action::add;
  DeviceInfo device;
};

// What the kernel holds down on a device when it is opened.
struct DeviceState {
  std::vector<std::uint16_t> keysDown;    // EV_KEY codes, buttons and BTN_TOUCH included
  std::vector<std::int32_t> trackingIds;  // one per slot; -1 for an empty slot
  // The slot selected (ABS_MT_SLOT): the kernel names a slot only when it changes, so the pad's
  // next per-slot values go to this one.
  int slot = 0;
  // Every other per-slot value of every slot, for a pad.
  std::vector<touchpad::SlotValue> slotValues;
};

enum class ReadStatus : std::uint8_t { ok, gone };

// An evdev device opened for reading, its clock set to CLOCK_MONOTONIC.
class InputDevice {
 public:
  virtual ~InputDevice() = default;
  virtual int fd() const = 0;
  // The device as it is now: identity, codes, properties, axes with their current values.
  virtual touchpad::DeviceDescription description() const = 0;
  virtual DeviceState state() const = 0;
  // Appends every event that can be read without blocking. After a SYN_DROPPED the device's
  // resync follows as ordinary events ending with SYN_REPORT; the SYN_DROPPED itself is not
  // passed on.
  virtual ReadStatus read(std::vector<touchpad::InputEvent>& events) = 0;
  // False with `error` (the kernel's reason) when another program holds the device.
  virtual bool grab(std::string& error) = 0;
  virtual void ungrab() = 0;
};

// The uinput device the filtered pad is written to; destroying it removes the device.
class CloneDevice {
 public:
  virtual ~CloneDevice() = default;
  virtual const std::string& devnode() const = 0;
  // Writes whole frames; false when the kernel refuses them.
  virtual bool write(std::span<const touchpad::InputEvent> events) = 0;
};

class DeviceHost {
 public:
  virtual ~DeviceHost() = default;
  virtual std::vector<DeviceInfo> enumerate() = 0;
  // The udev monitor's descriptor, readable when changes are pending.
  virtual int monitorFd() const = 0;
  virtual void readChanges(std::vector<DeviceChange>& changes) = 0;
  // Null when the device cannot be opened; `error` says why.
  virtual std::unique_ptr<InputDevice> open(const DeviceInfo& device, std::string& error) = 0;
  // `description` is the clone's as the filter gives it, its fuzz already taken from udev and
  // its phys the marker. Null when uinput refuses; `error` says why.
  virtual std::unique_ptr<CloneDevice> createClone(const touchpad::DeviceDescription& description,
                                                   const std::string& phys, std::string& error) = 0;
};

// The monotonic clock of the events and a one-shot timer on it.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::int64_t nowUs() const = 0;
  // Readable when the armed moment has come.
  virtual int timerFd() const = 0;
  virtual void armAt(std::int64_t timeUs) = 0;
  virtual void disarm() = 0;
  // Clears the readable state after the timer fired.
  virtual void acknowledge() = 0;
};

}  // namespace touchmute::daemon
