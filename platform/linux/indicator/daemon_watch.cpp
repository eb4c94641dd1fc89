#include "platform/linux/indicator/daemon_watch.h"

#include <memory>

#include <unistd.h>

#include "platform/linux/indicator/socket_lines.h"

namespace touchmute::indicator {

namespace {
// Connection attempts after a failure, before only inotify is left to wake the indicator.
constexpr int maxAttempts = 6;
constexpr guint firstPauseMs = 100;

std::string parentOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}
}  // namespace

DaemonWatch::DaemonWatch(std::string socketPath, std::function<void()> changed)
    : socketPath_(std::move(socketPath)),
      changed_(std::move(changed)),
      alive_(std::make_shared<DaemonWatch*>(this)) {}

DaemonWatch::~DaemonWatch() {
  *alive_ = nullptr;
  stopWatchingPath();
  if (retry_ != 0) g_source_remove(retry_);
}

void DaemonWatch::connect() {
  if (connecting_ || monitoring_) return;
  connecting_ = true;
  std::weak_ptr<DaemonWatch*> alive = alive_;
  exchangeLines(
      socketPath_, "monitor",
      [alive](std::string_view) {
        if (const auto self = alive.lock(); self && *self) (*self)->onLine();
      },
      [alive](daemon::ControlReach reach, const std::string&) {
        if (const auto self = alive.lock(); self && *self) (*self)->onEnd(reach);
      });
}

void DaemonWatch::onLine() {
  if (!monitoring_) {
    // The first line is the daemon's greeting: from now on its lines are the only wake-ups.
    connecting_ = false;
    monitoring_ = true;
    attempts_ = 0;
    stopWatchingPath();
    if (retry_ != 0) {
      g_source_remove(retry_);
      retry_ = 0;
    }
  }
  changed_();
}

void DaemonWatch::onEnd(daemon::ControlReach reach) {
  const bool wasMonitoring = monitoring_;
  connecting_ = false;
  monitoring_ = false;
  if (wasMonitoring || attempts_ == 0) changed_();
  if (reach == daemon::ControlReach::denied) {
    stopWatchingPath();
    return;
  }
  watchPath();
  retryLater();
}

void DaemonWatch::retryLater() {
  if (retry_ != 0 || attempts_ >= maxAttempts) return;
  const guint pause = firstPauseMs << attempts_;
  ++attempts_;
  retry_ = g_timeout_add(
      pause,
      [](gpointer data) -> gboolean {
        auto* self = static_cast<DaemonWatch*>(data);
        self->retry_ = 0;
        self->connect();
        return G_SOURCE_REMOVE;
      },
      this);
}

void DaemonWatch::watchPath() {
  // A directory that goes between the look and the watch would leave GIO polling for it: look
  // again after the watch, a few times at most (the service's directory goes only once).
  for (int tries = 0; tries < 3; ++tries) {
    // The nearest directory on the way to the socket that exists and that we may read.
    std::string dir = parentOf(socketPath_);
    while (dir != "/" && ::access(dir.c_str(), R_OK | X_OK) != 0) dir = parentOf(dir);
    if (pathMonitor_ != nullptr && dir == watchedDir_) return;
    stopWatchingPath();
    GFile* file = g_file_new_for_path(dir.c_str());
    pathMonitor_ = g_file_monitor_directory(file, G_FILE_MONITOR_NONE, nullptr, nullptr);
    g_object_unref(file);
    if (pathMonitor_ == nullptr) return;
    watchedDir_ = dir;
    g_signal_connect(pathMonitor_, "changed", G_CALLBACK(&DaemonWatch::onPathEvent), this);
    if (::access(dir.c_str(), R_OK | X_OK) == 0) return;
  }
}

void DaemonWatch::stopWatchingPath() {
  if (pathMonitor_ == nullptr) return;
  g_signal_handlers_disconnect_by_data(pathMonitor_, this);
  g_file_monitor_cancel(pathMonitor_);
  g_object_unref(pathMonitor_);
  pathMonitor_ = nullptr;
  watchedDir_.clear();
}

void DaemonWatch::onPathEvent(GFileMonitor*, GFile*, GFile*, GFileMonitorEvent, gpointer data) {
  auto* self = static_cast<DaemonWatch*>(data);
  if (self->monitoring_) return;
  // Something changed on the way to the socket: a fresh round of attempts, from a watch on
  // whichever directory is now the nearest.
  self->attempts_ = 0;
  if (self->retry_ != 0) {
    g_source_remove(self->retry_);
    self->retry_ = 0;
  }
  self->watchPath();
  self->connect();
}

}  // namespace touchmute::indicator
