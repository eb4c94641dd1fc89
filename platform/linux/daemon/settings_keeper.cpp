#include "platform/linux/daemon/settings_keeper.h"

#include <cerrno>
#include <cstring>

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
  const LoadedSettings loaded = file_.load();
  if (!loaded.problem.empty()) log_.error("settings: " + loaded.problem + "; defaults used");
  settings_ = loaded.settings;
  log_.info("settings: " + describeSettings(settings_));
}

std::string SettingsKeeper::set(const touchpad::TouchpadSettings& settings) {
  if (settings == settings_) return {};
  settings_ = settings;
  std::string unsaved;
  errno = 0;
  if (!file_.save(settings_)) {
    unsaved = "cannot write " + file_.path() +
              (errno != 0 ? ": " + std::string(std::strerror(errno)) : "");
    log_.error("settings: " + unsaved + "; the change holds until exit");
  }
  log_.notice("settings changed: " + describeSettings(settings_));
  if (changed_) changed_(settings_);
  return unsaved;
}

std::string SettingsKeeper::reload() {
  const LoadedSettings loaded = file_.load();
  if (loaded.problem.empty()) {
    set(loaded.settings);
    return {};
  }
  // A slip in an edited file must not throw away what the user chose: the file that could be
  // moved aside is written again with the settings in force.
  log_.error("settings: " + loaded.problem +
             "; the settings in force stay: " + describeSettings(settings_));
  file_.save(settings_);
  return loaded.problem;
}

}  // namespace touchmute::daemon
