// The settings in force: read from the settings file at start and on SIGHUP, changed through the
// control socket, and saved at each change. Whoever applies them hears of each change.
#pragma once

#include <functional>
#include <string>

#include "platform/linux/daemon/log.h"
#include "platform/linux/daemon/settings_file.h"
#include "touchpad/touchpad_settings.h"

namespace touchmute::daemon {

// "on, window 500 ms, freeze cursor off, block scroll on", for the log and the monitors.
std::string describeSettings(const touchpad::TouchpadSettings& settings);

class SettingsKeeper final {
 public:
  // `changed` runs after each change has been saved.
  SettingsKeeper(SettingsFile& file, const Log& log,
                 std::function<void(const touchpad::TouchpadSettings&)> changed);
  SettingsKeeper(const SettingsKeeper&) = delete;
  SettingsKeeper& operator=(const SettingsKeeper&) = delete;

  // The stored settings, or the defaults when the file cannot be read; no one is told.
  void load();
  // Reads the file again, as a change made through the socket would be; a file that cannot be
  // read leaves the settings in force, and what was wrong with it (where, as "line L, column
  // C") is returned for the caller to tell. Empty when it was read.
  std::string reload();
  // The settings in force from now on; what kept them from being saved, or empty when they
  // were (they hold until the daemon stops either way).
  std::string set(const touchpad::TouchpadSettings& settings);

  const touchpad::TouchpadSettings& settings() const { return settings_; }

  // The devices the user chose, saved with the settings; `changed` runs after each change.
  const DeviceChoice& devices() const { return devices_; }
  std::string setDevices(const DeviceChoice& devices);
  void onDevicesChanged(std::function<void(const DeviceChoice&)> changed) {
    devicesChanged_ = std::move(changed);
  }

 private:
  std::string save();

  SettingsFile& file_;
  const Log& log_;
  std::function<void(const touchpad::TouchpadSettings&)> changed_;
  touchpad::TouchpadSettings settings_;
  DeviceChoice devices_;
  std::function<void(const DeviceChoice&)> devicesChanged_;
};

}  // namespace touchmute::daemon
