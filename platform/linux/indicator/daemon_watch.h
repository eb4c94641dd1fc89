// The daemon's rounds (DaemonRounds) on the GLib main loop: the monitor stream over the control
// socket, one timer, and inotify (a GFileMonitor) on the nearest directory on the way to the
// socket while the socket is missing, so that a stopped daemon costs nothing. Inotify is only a
// hint: events about any name but the next one on the path are ignored.
#pragma once

#include <memory>
#include <string>

#include <gio/gio.h>

#include "platform/linux/indicator/daemon_rounds.h"
#include "platform/linux/indicator/socket_lines.h"

namespace touchmute::indicator {

class DaemonWatch final : private DaemonRounds::Io {
 public:
  DaemonWatch(std::string socketPath, DaemonRounds::Listener& listener);
  ~DaemonWatch() override;
  DaemonWatch(const DaemonWatch&) = delete;
  DaemonWatch& operator=(const DaemonWatch&) = delete;

  void start() { rounds_.start(); }
  // Whether the status asked for after a greeting parsed.
  void statusParsed(bool parsed) { rounds_.onStatus(parsed); }

 private:
  void openMonitor() override;
  void closeMonitor() override;
  void wakeAfter(std::int64_t ms) override;
  void cancelWake() override;
  void watchForSocket(bool on) override;
  bool socketExists() override;
  std::int64_t nowMs() override { return g_get_monotonic_time() / 1000; }
  double jitter() override { return g_random_double(); }

  void watchNearest();
  void stopWatching();
  static void onPathEvent(GFileMonitor*, GFile* file, GFile*, GFileMonitorEvent, gpointer self);

  std::string socketPath_;
  DaemonRounds rounds_;
  std::weak_ptr<ExchangeHandle> monitor_;
  guint wake_ = 0;
  GFileMonitor* pathMonitor_ = nullptr;
  std::string watchedDir_;
  std::string nextName_;  // the name in watchedDir_ on the way to the socket
  // Every exchange carries this token; a watch being destroyed clears it.
  std::shared_ptr<DaemonWatch*> alive_;
};

}  // namespace touchmute::indicator
