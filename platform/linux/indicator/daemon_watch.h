// Tells the indicator when the daemon's state may have changed, without polling. While the
// daemon runs, its `monitor` stream says so, one line per change. When the daemon goes away,
// inotify (a GFileMonitor) watches the socket's directory, or the nearest directory above it
// that exists, for the socket to come back; a few connection attempts with growing pauses
// bridge the moment between the socket appearing and the daemon listening on it. When the
// socket refuses the user, nothing is watched: joining the group takes a new login, and with
// it a new indicator.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <gio/gio.h>

#include "platform/linux/ctl/control_client.h"

namespace touchmute::indicator {

class DaemonWatch final {
 public:
  DaemonWatch(std::string socketPath, std::function<void()> changed);
  ~DaemonWatch();
  DaemonWatch(const DaemonWatch&) = delete;
  DaemonWatch& operator=(const DaemonWatch&) = delete;

  void start() { connect(); }

 private:
  void connect();
  void onLine();
  void onEnd(daemon::ControlReach reach);
  void watchPath();
  void stopWatchingPath();
  void retryLater();
  static void onPathEvent(GFileMonitor*, GFile*, GFile*, GFileMonitorEvent, gpointer self);

  std::string socketPath_;
  std::function<void()> changed_;
  bool connecting_ = false;
  bool monitoring_ = false;
  GFileMonitor* pathMonitor_ = nullptr;
  std::string watchedDir_;
  guint retry_ = 0;
  int attempts_ = 0;
  // Every exchange carries this token; a watch being destroyed clears it.
  std::shared_ptr<DaemonWatch*> alive_;
};

}  // namespace touchmute::indicator
