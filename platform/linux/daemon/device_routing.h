// Which of the devices udev reports the daemon takes, as they are there at start and as they come
// and go: the one touchpad (the built-in one, or the one named), every keyboard, and never its
// own clone.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/linux/daemon/device_choice.h"
#include "platform/linux/daemon/device_host.h"
#include "platform/linux/daemon/keyboards.h"
#include "platform/linux/daemon/log.h"
#include "platform/linux/daemon/pad_lifecycle.h"

namespace touchmute::daemon {

class DeviceRouting final {
 public:
  // What the routing asks of whoever holds the pad.
  struct Pad {
    std::function<PadLifecycle*()> current;
    std::function<void(const DeviceInfo&)> take;
    std::function<void(const char* why)> release;
    // udev reported a clone, perhaps the pad's.
    std::function<void(const DeviceInfo&)> cloneReported;
  };

  // `touchpadName` empty: the built-in pad.
  DeviceRouting(DeviceHost& host, const Log& log, std::string touchpadName, Keyboards& keyboards,
                Pad pad);
  DeviceRouting(const DeviceRouting&) = delete;
  DeviceRouting& operator=(const DeviceRouting&) = delete;

  // Takes the devices present.
  void takePresent();
  // Follows what udev reported since.
  void readChanges();
  // Takes the first pad present, when none is held.
  void findPad();
  // The user chose other devices: the pad let go if it is no longer the one, the keyboards
  // taken or dropped to match.
  void choose(const DeviceChoice& choice);
  // The choice at start, before the devices present are taken.
  void setChoice(const DeviceChoice& choice) { choice_ = choice; }

  // A touchpad or keyboard udev knows, whether the daemon uses it, and why not when it does not.
  struct SeenDevice {
    std::string kind;  // "touchpad" or "keyboard"
    const DeviceInfo* info = nullptr;
    bool used = false;
    std::string why;
  };
  // For touchmutectl devices; asks udev afresh, so it is for a person's request, not a loop.
  std::vector<DeviceInfo> present() const { return host_.enumerate(); }
  std::vector<SeenDevice> survey(const std::vector<DeviceInfo>& present) const;

 private:
  void consider(const DeviceInfo& device);
  bool isPadCandidate(const DeviceInfo& device) const;
  bool isKeyboard(const DeviceInfo& device) const;
  bool isThePad(const DeviceInfo& device) const;

  DeviceHost& host_;
  const Log& log_;
  const std::string& touchpadName() const {
    return choice_.touchpad.empty() ? commandLineTouchpad_ : choice_.touchpad;
  }

  std::string commandLineTouchpad_;  // --touchpad
  DeviceChoice choice_;
  Keyboards& keyboards_;
  Pad pad_;
  std::vector<DeviceChange> changes_;
};

}  // namespace touchmute::daemon
