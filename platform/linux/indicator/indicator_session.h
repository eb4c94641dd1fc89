// Everything the indicator runs while a panel can show it: the menu's model, its daemon's
// rounds, its item and menu on the bus, and the GameMode watch. Made when a
// StatusNotifierWatcher appears and dropped when it goes, so that with no panel to show it the
// indicator holds no connection to the daemon.
#pragma once

#include <functional>
#include <string>

#include <gio/gio.h>

#include "platform/linux/indicator/daemon_watch.h"
#include "platform/linux/indicator/dbus_menu.h"
#include "platform/linux/indicator/game_mode_watch.h"
#include "platform/linux/indicator/gio_daemon_link.h"
#include "platform/linux/indicator/indicator_model.h"
#include "platform/linux/indicator/indicator_preferences.h"
#include "platform/linux/indicator/login_item.h"
#include "platform/linux/indicator/status_notifier_item.h"

namespace touchmute::indicator {

struct SessionOptions {
  std::string socketPath;
  std::string iconThemePath;
};

class IndicatorSession final {
 public:
  IndicatorSession(GDBusConnection* bus, const SessionOptions& options, std::function<void()> quit);
  IndicatorSession(const IndicatorSession&) = delete;
  IndicatorSession& operator=(const IndicatorSession&) = delete;

  // False when the bus refused the item's objects.
  bool exported() const { return menu_.exported() && item_.exported(); }
  void registerWith(const char* watcherOwner) { item_.registerWith(watcherOwner); }

 private:
  void show();

  PreferencesFile preferences_;
  AutostartEntry login_;
  GioDaemonLink link_;
  IndicatorModel model_;
  DbusMenu menu_;
  StatusNotifierItem item_;
  DaemonWatch watch_;
  GameModeWatch games_;
};

}  // namespace touchmute::indicator
