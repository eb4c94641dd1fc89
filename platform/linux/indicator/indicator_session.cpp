/*
 * Builds the indicator's parts and connects them: menu choices and game changes go into the model,
 * and the model's changes go out to the menu and item on the bus. Members are constructed in the
 * order the header declares them, and later ones refer to earlier ones, so that order must be
 * kept. It also means the two watches are destroyed before the model they report to.
 */
#include "platform/linux/indicator/indicator_session.h"

#include <vector>

namespace touchmute::indicator {

namespace {

constexpr const char* menuPath = "/MenuBar";

std::vector<std::string> systemAutostartDirs() {
  std::vector<std::string> dirs;
  // GLib owns this null-terminated list, most important directory first; "/etc/xdg" becomes
  // "/etc/xdg/autostart".
  for (const gchar* const* dir = g_get_system_config_dirs(); *dir != nullptr; ++dir)
    dirs.push_back(std::string(*dir) + "/autostart");
  return dirs;
}

}  // namespace

IndicatorSession::IndicatorSession(GDBusConnection* bus, const SessionOptions& options,
                                   std::function<void()> quit)
    : preferences_(std::string(g_get_user_config_dir()) + "/touchmute/indicator.json"),
      login_(std::string(g_get_user_config_dir()) + "/autostart", systemAutostartDirs()),
      link_(options.socketPath),
      model_(link_, login_, preferences_, g_get_user_name()),
      menu_(bus, menuPath, options.iconThemePath,
            [this](MenuAction action, std::int64_t tag) { model_.activate(action, tag); }),
      item_(bus, options.iconThemePath, menuPath),
      watch_(options.socketPath, model_),
      games_(bus, [this](bool running) { model_.setGameRunning(running); }) {
  model_.setOnChange([this] { show(); });
  model_.setOnQuit(std::move(quit));
  model_.setOnStatus([this](bool parsed) { watch_.statusParsed(parsed); });
  show();
  // Started last, once the callbacks are set and the first state is shown.
  watch_.start();
}

void IndicatorSession::show() {
  menu_.set(model_.menu());
  item_.show(model_.icon(), model_.hover(), model_.description());
}

}  // namespace touchmute::indicator
