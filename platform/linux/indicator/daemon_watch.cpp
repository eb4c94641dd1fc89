/*
 * Gives the daemon's rounds their real stream, timer and socket watch on the GLib main loop. The
 * rounds ask for these through the Io overrides, and lines, timeouts and directory events go back
 * to them as onLine, onEnd, onWake and onSocketHint. Stream callbacks reach the object through the
 * alive_ token, whereas the timer and the directory watch hold a bare pointer to it.
 */
#include "platform/linux/indicator/daemon_watch.h"

#include <unistd.h>

namespace touchmute::indicator {

namespace {
std::string parentOf(const std::string& path) {
  // "/run/a" gives "/run", "/a" gives "/", and a name without a slash gives ".".
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseName(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}
}  // namespace

DaemonWatch::DaemonWatch(std::string socketPath, DaemonRounds::Listener& listener)
    : socketPath_(std::move(socketPath)),
      rounds_(*this, listener),
      alive_(std::make_shared<DaemonWatch*>(this)) {}

// The token is cleared first, so a stream callback set off by stop() finds nothing to call. stop()
// runs in the body, while the members and overrides it may use still exist.
DaemonWatch::~DaemonWatch() {
  *alive_ = nullptr;
  rounds_.stop();
}

void DaemonWatch::openMonitor() {
  std::weak_ptr<DaemonWatch*> alive = alive_;
  monitor_ = exchangeLines(
      socketPath_, "monitor",
      [alive](std::string_view line) {
        if (const auto self = alive.lock(); self && *self) (*self)->rounds_.onLine(line);
      },
      [alive](daemon::ControlReach reach, const std::string& error) {
        if (const auto self = alive.lock(); self && *self) (*self)->rounds_.onEnd(reach, error);
      });
}

void DaemonWatch::closeMonitor() {
  // monitor_ is weak and does not keep the exchange alive; one that is already gone needs no
  // cancel.
  if (const auto monitor = monitor_.lock()) monitor->cancel();
  monitor_.reset();
}

void DaemonWatch::wakeAfter(std::int64_t ms) {
  cancelWake();
  wake_ = g_timeout_add(
      static_cast<guint>(ms),
      [](gpointer data) -> gboolean {
        auto* self = static_cast<DaemonWatch*>(data);
        // Cleared before onWake(), which may ask for the next wake: clearing it afterwards would
        // lose the new timer's id, and cancelWake() could not stop it.
        self->wake_ = 0;
        self->rounds_.onWake();
        return G_SOURCE_REMOVE;
      },
      this);
}

void DaemonWatch::cancelWake() {
  if (wake_ != 0) g_source_remove(wake_);
  wake_ = 0;
}

void DaemonWatch::watchForSocket(bool on) {
  if (on) {
    watchNearest();
  } else {
    stopWatching();
  }
}

bool DaemonWatch::socketExists() {
  // Tests only that something exists at the path; it does not show that a daemon is listening
  // there.
  return ::access(socketPath_.c_str(), F_OK) == 0;
}

void DaemonWatch::watchNearest() {
  // A directory that goes between the look and the watch would leave GIO polling for it: look
  // again after the watch, a few times at most (the service's directory goes only once).
  for (int tries = 0; tries < 3; ++tries) {
    // The nearest directory on the way to the socket that exists and that we may read.
    std::string next = socketPath_;
    std::string dir = parentOf(next);
    // With /run/a missing, the socket path /run/a/s makes this stop at dir "/run" with next
    // "/run/a", so "a" is the name to wait for.
    while (dir != "/" && ::access(dir.c_str(), R_OK | X_OK) != 0) {
      next = dir;
      dir = parentOf(dir);
    }
    // The socket path never changes, so the same directory also means the same next name and the
    // running watch can stay.
    if (pathMonitor_ != nullptr && dir == watchedDir_) return;
    stopWatching();
    GFile* file = g_file_new_for_path(dir.c_str());
    pathMonitor_ = g_file_monitor_directory(file, G_FILE_MONITOR_NONE, nullptr, nullptr);
    g_object_unref(file);
    if (pathMonitor_ == nullptr) return;
    watchedDir_ = dir;
    nextName_ = baseName(next);
    g_signal_connect(pathMonitor_, "changed", G_CALLBACK(&DaemonWatch::onPathEvent), this);
    if (::access(dir.c_str(), R_OK | X_OK) == 0) return;
  }
}

void DaemonWatch::stopWatching() {
  if (pathMonitor_ == nullptr) return;
  g_signal_handlers_disconnect_by_data(pathMonitor_, this);
  g_file_monitor_cancel(pathMonitor_);
  g_object_unref(pathMonitor_);
  pathMonitor_ = nullptr;
  watchedDir_.clear();
  nextName_.clear();
}

void DaemonWatch::onPathEvent(GFileMonitor*, GFile* file, GFile*, GFileMonitorEvent,
                              gpointer data) {
  auto* self = static_cast<DaemonWatch*>(data);
  char* path = g_file_get_path(file);
  const std::string changed = path != nullptr ? path : "";
  g_free(path);
  // Only the next name on the way to the socket, or the watched directory itself, matters.
  if (changed != self->watchedDir_ && baseName(changed) != self->nextName_) return;
  // Move the watch closer before looking for the socket: it may have been created before the new
  // watch was in place, and no event would then tell of it.
  self->watchNearest();
  if (self->socketExists()) self->rounds_.onSocketHint();
}

}  // namespace touchmute::indicator
