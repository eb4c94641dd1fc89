#include "platform/linux/indicator/daemon_rounds.h"

namespace touchmute::indicator {

using daemon::ControlReach;

void DaemonRounds::stop() {
  if (stage_ == Stage::greeting || stage_ == Stage::monitoring) io_.closeMonitor();
  io_.cancelWake();
  io_.watchForSocket(false);
  stage_ = Stage::stopped;
}

void DaemonRounds::open() {
  lastTryHinted_ = hintPending_;
  hintPending_ = false;
  stage_ = Stage::greeting;
  levelAtOpen_ = wait_.level();
  io_.wakeAfter(greetingTimeoutMs);
  io_.openMonitor();
}

void DaemonRounds::onLine(std::string_view line) {
  if (stage_ == Stage::monitoring) return listener_.daemonChanged();
  if (stage_ != Stage::greeting) return;
  if (line.rfind("monitoring", 0) != 0) {
    // Most often the daemon's own error, such as its client cap: the listener shows it.
    io_.closeMonitor();
    return bad({ControlReach::ok, std::string(line), ""}, true);
  }
  stage_ = Stage::monitoring;
  greetedAtMs_ = io_.nowMs();
  io_.watchForSocket(false);
  io_.wakeAfter(stayedUpMs);
  listener_.daemonGreeted();
}

void DaemonRounds::onEnd(ControlReach reach, const std::string& error) {
  if (stage_ == Stage::greeting) {
    const bool silent = reach == ControlReach::ok;
    return bad({silent ? ControlReach::failed : reach, "",
                silent ? "touchmuted closed the connection without a greeting" : error},
               true);
  }
  if (stage_ != Stage::monitoring) return;
  if (io_.nowMs() - greetedAtMs_ < shortLivedMs) {
    // Whatever the status said, a monitor that ends at once is no answer to rely on.
    wait_.restore(levelAtOpen_);
    return bad({ControlReach::failed, "", "touchmuted ended its monitor at once"}, true);
  }
  // The daemon went after a while (stopped, restarted): the next round says how it is.
  bad({}, false);
}

void DaemonRounds::onStatus(bool parsed) {
  if (stage_ != Stage::monitoring) return;
  if (parsed) {
    wait_.reset();
    lastTryHinted_ = false;
    return;
  }
  io_.closeMonitor();
  wait_.restore(levelAtOpen_);
  // The listener has shown the status it could not read.
  bad({}, false);
}

void DaemonRounds::onWake() {
  switch (stage_) {
    case Stage::waiting:
      return open();
    case Stage::greeting:
      io_.closeMonitor();
      return bad({ControlReach::failed, "", "touchmuted did not answer"}, true);
    case Stage::monitoring:
      wait_.reset();
      lastTryHinted_ = false;
      return;
    case Stage::awaitingSocket:
    case Stage::stopped:
      return;
  }
}

void DaemonRounds::onSocketHint() {
  if (stage_ == Stage::awaitingSocket) {
    stage_ = Stage::waiting;
    hintPending_ = true;
    retryAtMs_ = io_.nowMs() + hintGatherMs;
    io_.wakeAfter(hintGatherMs);
    return;
  }
  if (stage_ != Stage::waiting || hintPending_ || lastTryHinted_) return;
  if (retryAtMs_ - io_.nowMs() <= hintGatherMs) return;
  hintPending_ = true;
  retryAtMs_ = io_.nowMs() + hintGatherMs;
  io_.wakeAfter(hintGatherMs);
}

void DaemonRounds::bad(const DaemonAnswer& answer, bool tell) {
  if (tell) listener_.daemonLost(answer);
  const bool absent = answer.reach == ControlReach::notRunning && !io_.socketExists();
  if (absent) {
    stage_ = Stage::awaitingSocket;
    io_.cancelWake();
  } else {
    stage_ = Stage::waiting;
    retryLater();
  }
  // A socket made anew is the likeliest sign of a daemon started anew. A user refused stays
  // refused until a new login.
  io_.watchForSocket(answer.reach != ControlReach::denied);
  // The socket may have come between the failed call and the watch.
  if (absent && io_.socketExists()) onSocketHint();
}

void DaemonRounds::retryLater() {
  const std::int64_t pause = wait_.next(io_.jitter());
  retryAtMs_ = io_.nowMs() + pause;
  io_.wakeAfter(pause);
}

}  // namespace touchmute::indicator
