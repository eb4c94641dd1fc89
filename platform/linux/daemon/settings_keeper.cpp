/*
 * Holds the settings and device choice in memory and keeps the file and the listeners in step with
 * them. set and setDevices work alike: ignore an equal value, store the new one, save, log, then
 * call the listener. Saving always writes both parts, whichever changed, and a failed save does
 * not undo the change.
 */
#include "platform/linux/daemon/settings_keeper.h"

#include <cerrno>
#include <cstring>

#include "platform/linux/daemon/printable_name.h"

namespace touchmute::daemon {

std::string describeSettings(const touchpad::TouchpadSettings& s) {
  return std::string(s.enabled ? "on" : "off") + ", window " + windowText(s.windowMs) +
         ", freeze cursor " + (s.blockCursor ? "on" : "off") + ", block scroll " +
         (s.blockScroll ? "on" : "off");
}

SettingsKeeper::SettingsKeeper(SettingsFile& file, const Log& log,
                               std::function<void(const touchpad::TouchpadSettings&)> changed)
    : file_(file), log_(log), changed_(std::move(changed)) {}

void SettingsKeeper::load() {
  // Assigned directly and not through set, so what was just read is not written back.
  const LoadedSettings loaded = file_.load();
  if (!loaded.problem.empty()) log_.error("settings: " + loaded.problem + "; defaults used");
  settings_ = loaded.settings;
  devices_ = loaded.devices;
  log_.info("settings: " + describeSettings(settings_));
}

std::string SettingsKeeper::save() {
  // SettingsFile::save can refuse without any system call, and an errno left from earlier would
  // then be given as the reason.
  errno = 0;
  if (file_.save(settings_, devices_)) return {};
  std::string unsaved =
      "cannot write " + file_.path() + (errno != 0 ? ": " + std::string(std::strerror(errno)) : "");
  log_.error("settings: " + unsaved + "; the change holds until exit");
  return unsaved;
}

std::string SettingsKeeper::setDevices(const DeviceChoice& devices) {
  if (devices == devices_) return {};
  devices_ = devices;
  const std::string unsaved = save();
  // The names come from a request: they reach the journal without a way to drive it.
  log_.notice(
      "devices chosen: touchpad " +
      (devices_.touchpad.empty() ? std::string("built in") : printableName(devices_.touchpad)) +
      ", keyboard left out " +
      (devices_.leftOutKeyboard.empty() ? std::string("none")
                                        : printableName(devices_.leftOutKeyboard)));
  if (devicesChanged_) devicesChanged_(devices_);
  return unsaved;
}

std::string SettingsKeeper::set(const touchpad::TouchpadSettings& settings) {
  if (settings == settings_) return {};
  settings_ = settings;
  const std::string unsaved = save();
  log_.notice("settings changed: " + describeSettings(settings_));
  // Runs after settings_ is replaced, so a listener that calls settings() sees the new value.
  if (changed_) changed_(settings_);
  return unsaved;
}

std::string SettingsKeeper::reload() {
  const LoadedSettings loaded = file_.load();
  if (loaded.problem.empty()) {
    set(loaded.settings);
    // If the settings changed, set has just saved them with the old device choice; this call saves
    // again when the devices differ too.
    setDevices(loaded.devices);
    return {};
  }
  // A slip in an edited file must not throw away what the user chose: the file that could be
  // moved aside is written again with the settings in force.
  log_.error("settings: " + loaded.problem +
             "; the settings in force stay: " + describeSettings(settings_));
  // When the bad file could not be moved, this returns false and leaves it untouched.
  file_.save(settings_, devices_);
  return loaded.problem;
}

}  // namespace touchmute::daemon
