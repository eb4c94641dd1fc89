#include "platform/linux/daemon/settings_keeper.h"

#include "menu/status_menu.h"

namespace touchmute::daemon {

std::string describeSettings(const touchpad::TouchpadSettings& s) {
  return std::string(s.enabled ? "on" : "off") + ", window " + delayTitle(s.windowMs) +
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

void SettingsKeeper::set(const touchpad::TouchpadSettings& settings) {
  if (settings == settings_) return;
  settings_ = settings;
  if (!file_.save(settings_))
    log_.error("settings: cannot write " + file_.path() + "; the change holds until exit");
  log_.notice("settings changed: " + describeSettings(settings_));
  if (changed_) changed_(settings_);
}

void SettingsKeeper::reload() {
  const LoadedSettings loaded = file_.load();
  if (loaded.problem.empty()) {
    set(loaded.settings);
    return;
  }
  // A slip in an edited file must not throw away what the user chose: the file that could be
  // moved aside is written again with the settings in force.
  log_.error("settings: " + loaded.problem +
             "; the settings in force stay: " + describeSettings(settings_));
  file_.save(settings_);
}

}  // namespace touchmute::daemon
