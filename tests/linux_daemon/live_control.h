// A daemon on the virtual devices with a real control socket, and the clients' side of it:
// raw connections, and touchmutectl run as a user runs it.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>

#include "platform/linux/daemon/control_server.h"
#include "tests/linux_daemon/daemon_harness.h"

namespace touchmute::daemon::testing {

// A daemon on the virtual devices whose control socket is real, served on this thread while
// clients run on others.
class LiveControl {
 public:
  explicit LiveControl(DaemonHarness& h, ControlLimits limits = {})
      : h_(h),
        server_(
            h.loop, clock_,
            [&h](std::string_view line, const Peer& peer) { return h.daemon->handle(line, peer); },
            limits) {
    clock_.setNow(h.clock.nowUs());
    path_ = h.directory.path() + "/control";
    std::string error;
    listening_ = server_.listen(path_, error);
    h.daemon->setMonitor([this](std::string_view line) { server_.broadcast(line); });
  }
  // The daemon outlives the server: its lines go back to the harness.
  ~LiveControl() {
    h_.daemon->setMonitor([this](std::string_view line) { h_.monitorLines.emplace_back(line); });
  }
  LiveControl(const LiveControl&) = delete;
  LiveControl& operator=(const LiveControl&) = delete;
  bool listening() const { return listening_; }
  const std::string& path() const { return path_; }
  ControlServer& server() { return server_; }
  // The server's own clock: its deadlines, apart from the daemon's.
  VirtualClock& clock() { return clock_; }

  // Runs `client` on a thread while the loop serves it here, in short waits.
  template <typename Client>
  void serve(Client client) {
    std::atomic<bool> done = false;
    std::thread thread([&] {
      client();
      done = true;
    });
    while (!done) h_.loop.runOnce(10);
    thread.join();
  }

 private:
  DaemonHarness& h_;
  VirtualClock clock_;
  ControlServer server_;
  std::string path_;
  bool listening_ = false;
};

inline bool connectSocket(int fd, const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  return ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

inline int connectTo(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (!connectSocket(fd, path)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// What the server has sent so far, without waiting; `closed` tells whether it has also hung up.
inline std::string receivedNow(int fd, bool* closed = nullptr) {
  std::string text;
  char buffer[512];
  for (;;) {
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (got > 0) {
      text.append(buffer, static_cast<std::size_t>(got));
      continue;
    }
    if (closed != nullptr) *closed = got == 0;
    return text;
  }
}

// Runs touchmutectl through the shell, its standard output and error together in `output`; its
// path is quoted, as a checkout's may hold a space. `as`: a command that runs it as another user
// ("setpriv ..."). Its exit status, or 128 + the signal that ended it.
inline int runCtl(const std::string& arguments, std::string& output, const std::string& as = "") {
  std::string command = as + "'";
  for (const char c : std::string_view(TOUCHMUTECTL_PATH))
    command += c == '\'' ? "'\\''" : std::string(1, c);
  command += "' " + arguments + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  char buffer[1024];
  output.clear();
  while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  const int status = ::pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace touchmute::daemon::testing
