/*
 * Carries one request over a blocking Unix stream socket. The request goes out whole, ended by a
 * newline, before anything is read; received bytes are then gathered and cut into lines for the
 * callback. There is no time limit on reading, so a monitor can wait as long as it takes for the
 * next decision.
 */
#include "platform/linux/ctl/control_client.h"

#include <cerrno>
#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace touchmute::daemon {

ControlReach askDaemon(const std::string& socketPath, std::string_view request,
                       const std::function<bool(std::string_view)>& line, std::string& error) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The terminating zero must fit too, so a path that exactly fills sun_path is refused.
  if (socketPath.size() >= sizeof address.sun_path) {
    error = socketPath + ": path too long";
    return ControlReach::failed;
  }
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = std::strerror(errno);
    return ControlReach::failed;
  }
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    // close can overwrite errno, so the reason is saved first.
    const int reason = errno;
    ::close(fd);
    error = socketPath + ": " + std::strerror(reason);
    // A socket file with no listener behind it refuses the connection, which counts as not running
    // just as a missing file does.
    if (reason == ENOENT || reason == ECONNREFUSED || reason == ENOTDIR)
      return ControlReach::notRunning;
    return reason == EACCES || reason == EPERM ? ControlReach::denied : ControlReach::failed;
  }
  std::string text(request);
  text.push_back('\n');
  for (std::string_view left = text; !left.empty();) {
    // If the daemon has closed its end, MSG_NOSIGNAL makes this an error return instead of a
    // SIGPIPE that ends the process.
    const ssize_t sent = ::send(fd, left.data(), left.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) {
      error = std::strerror(errno);
      ::close(fd);
      return ControlReach::failed;
    }
    left.remove_prefix(static_cast<std::size_t>(sent));
  }
  std::string pending;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    pending.append(buffer, static_cast<std::size_t>(got));
    // One read may hold several lines or part of one: after "a\nb", a is handed over and b waits
    // in pending.
    for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
      // The view points into pending and is good only during the call, as the erase below moves
      // the text.
      const bool more = line(std::string_view(pending).substr(0, end));
      pending.erase(0, end + 1);
      if (!more) {
        ::close(fd);
        return ControlReach::ok;
      }
    }
  }
  ::close(fd);
  // Text left without a newline when the connection ends still counts as a line.
  if (!pending.empty()) line(pending);
  return ControlReach::ok;
}

}  // namespace touchmute::daemon
