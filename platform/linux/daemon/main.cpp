// touchmuted: the Linux daemon. Takes the built-in touchpad and the keyboards, and filters the
// pad's input while the user types, until SIGTERM or SIGINT; SIGHUP reads the settings again.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include "platform/linux/daemon/control_protocol.h"
#include "platform/linux/daemon/control_server.h"
#include "platform/linux/daemon/daemon.h"
#include "platform/linux/daemon/evdev_device_host.h"
#include "platform/linux/daemon/event_loop.h"
#include "platform/linux/daemon/log.h"
#include "platform/linux/daemon/monotonic_clock.h"
#include "platform/linux/daemon/service_watchdog.h"
#include "platform/linux/daemon/settings_file.h"

namespace {

constexpr const char* usage =
    "usage: touchmuted [--touchpad NAME] [--debug] [--socket PATH] [--settings PATH]\n"
    "  --touchpad NAME   the touchpad to filter, by its kernel name, when there are several\n"
    "  --debug           also log debug lines\n"
    "  --socket PATH     the control socket (default /run/touchmute/control)\n"
    "  --settings PATH   the settings file (default /var/lib/touchmute/settings.json)\n"
    "  --version         the version\n";

}  // namespace

int main(int argc, char** argv) {
  using namespace touchmute::daemon;
  std::string touchpadName;
  std::string socketPath = defaultSocketPath;
  std::string settingsPath = "/var/lib/touchmute/settings.json";
  bool debug = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--debug") {
      debug = true;
    } else if (arg == "--touchpad" && hasValue) {
      touchpadName = argv[++i];
    } else if (arg == "--socket" && hasValue) {
      socketPath = argv[++i];
    } else if (arg == "--settings" && hasValue) {
      settingsPath = argv[++i];
    } else if (arg == "--help" || arg == "-h") {
      std::fputs(usage, stdout);
      return 0;
    } else if (arg == "--version") {
      std::printf("touchmuted %s\n", TOUCHMUTE_VERSION);
      return 0;
    } else {
      std::fprintf(stderr,
                   "touchmuted: %s: unknown option or missing value; try \"touchmuted --help\"\n",
                   argv[i]);
      return 2;
    }
  }

  // It reads every keyboard: no core dump, and no other process of its user, may see its memory.
  ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  const Log log = Log::standardError(debug);
  log.info("starting");

  // The signals arrive through the loop, so a stop never interrupts a frame half written.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGHUP);
  sigprocmask(SIG_BLOCK, &signals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  const int signalFd = ::signalfd(-1, &signals, SFD_NONBLOCK | SFD_CLOEXEC);

  EventLoop loop;
  MonotonicClock clock;
  MonotonicClock controlClock;  // the control socket's deadlines have a timer of their own
  EvdevDeviceHost host;
  std::string error;
  if (!loop.valid() || signalFd < 0 || clock.timerFd() < 0 || controlClock.timerFd() < 0) {
    log.error(std::string("cannot set up the loop: ") + std::strerror(errno));
    return 1;
  }
  if (!host.ready(error)) {
    log.error(error);
    return 1;
  }
  SettingsFile settings(settingsPath);
  Daemon daemon(loop, host, clock, settings, log, touchpadName);
  ControlServer control(loop, controlClock, [&daemon](std::string_view line, const Peer& peer) {
    return daemon.handle(line, peer);
  });
  if (!control.listen(socketPath, error)) {
    log.error(error);
    return 1;
  }
  daemon.setMonitor([&control](std::string_view line) { control.broadcast(line); });
  ServiceWatchdog watchdog(loop);
  daemon.setGrabListener([&watchdog](bool grabbed) { watchdog.setFeeding(grabbed); });

  bool running = true;
  loop.watch(signalFd, [&] {
    signalfd_siginfo info{};
    while (::read(signalFd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
      if (info.ssi_signo == SIGHUP) {
        log.info("reloading the settings on SIGHUP");
        daemon.reloadSettings();
        continue;
      }
      log.info(info.ssi_signo == SIGTERM ? "stopping on SIGTERM" : "stopping on SIGINT");
      running = false;
    }
  });
  if (!daemon.start()) return 1;
  watchdog.ready();
  while (running) {
    if (loop.runOnce(-1) < 0) {
      log.error(std::string("epoll: ") + std::strerror(errno));
      break;
    }
  }
  watchdog.stopping();
  daemon.stop();
  ::close(signalFd);
  log.info("stopped");
  return 0;
}
