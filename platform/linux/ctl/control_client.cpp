/*
 * Sends one request line over a Unix stream socket and hands the answer back line by line. A
 * single steady-clock deadline covers connecting, sending and waiting for the first complete line:
 * before each of those blocking calls, what is left of it is set as the kernel timeout. Once a
 * line has arrived the timeout is lifted, so the rest of the answer may pause for any length of
 * time. The result code separates a daemon that is not there from one that refuses this user and
 * from other failures.
 */
#include "platform/linux/ctl/control_client.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace touchmute::daemon {

namespace {

// The socket's descriptor, closed however the exchange ends.
class Socket final {
 public:
  Socket() : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

std::int64_t nowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The kernel's own timeouts bound a blocking connect, send and recv on a local socket; zero
// means none.
void setTimeouts(int fd, std::int64_t us) {
  const timeval limit{static_cast<time_t>(us / 1'000'000),
                      static_cast<suseconds_t>(us % 1'000'000)};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
}

bool timedOut(int error) {
  // A call cut short by its timeout reports EAGAIN or EWOULDBLOCK; a connect may report
  // EINPROGRESS instead.
  return error == EAGAIN || error == EWOULDBLOCK || error == EINPROGRESS;
}

}  // namespace

ControlReach askDaemon(const std::string& socketPath, std::string_view request,
                       const std::function<bool(std::string_view)>& line, std::string& error,
                       std::int64_t firstAnswerWithinUs) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path must leave one byte of sun_path for the terminating zero, which the copy below
  // includes.
  if (socketPath.size() >= sizeof address.sun_path) {
    error = socketPath + ": path too long";
    return ControlReach::failed;
  }
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  const Socket socket;
  const int fd = socket.fd();
  if (fd < 0) {
    error = std::strerror(errno);
    return ControlReach::failed;
  }
  const std::int64_t deadline = nowUs() + firstAnswerWithinUs;
  // At least a microsecond: a zero timeout would be none.
  const auto leftUs = [&] { return std::max<std::int64_t>(deadline - nowUs(), 1); };
  setTimeouts(fd, leftUs());
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    // Saved at once, because building the message could change errno.
    const int reason = errno;
    error = socketPath + ": " + std::strerror(reason);
    if (timedOut(reason)) {
      error = noAnswer;
      return ControlReach::failed;
    }
    // ENOENT means no socket file; ECONNREFUSED means the file is there but nobody listens on it.
    if (reason == ENOENT || reason == ECONNREFUSED || reason == ENOTDIR)
      return ControlReach::notRunning;
    return reason == EACCES || reason == EPERM ? ControlReach::denied : ControlReach::failed;
  }
  std::string text(request);
  text.push_back('\n');
  for (std::string_view left = text; !left.empty();) {
    setTimeouts(fd, leftUs());
    const ssize_t sent = ::send(fd, left.data(), left.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    // A daemon that refuses at once answers and closes before the request is written: what it
    // said is still there to read.
    if (sent < 0 && (errno == EPIPE || errno == ECONNRESET)) break;
    if (sent <= 0) {
      error = sent < 0 && timedOut(errno) ? noAnswer : std::strerror(errno);
      return ControlReach::failed;
    }
    left.remove_prefix(static_cast<std::size_t>(sent));
  }
  bool answered = false;
  std::string pending;
  char buffer[4096];
  for (;;) {
    // Set again before each read, so an answer that trickles in without a newline cannot stretch
    // the deadline.
    if (!answered) setTimeouts(fd, leftUs());
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && !answered && timedOut(errno)) {
      error = noAnswer;
      return ControlReach::failed;
    }
    // Zero is the daemon closing. An error ends the loop too, and what was received so far decides
    // the result.
    if (got <= 0) break;
    pending.append(buffer, static_cast<std::size_t>(got));
    // One read may hold several lines or part of one: "a\nb" hands over "a" and keeps "b" until
    // more arrives.
    for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
      if (!answered) {
        answered = true;
        setTimeouts(fd, 0);
      }
      const bool more = line(std::string_view(pending).substr(0, end));
      pending.erase(0, end + 1);
      if (!more) return ControlReach::ok;
    }
  }
  // A last line without its newline still counts as an answer. Its return value does not matter,
  // since nothing more will be read.
  if (!pending.empty()) {
    line(pending);
    return ControlReach::ok;
  }
  if (answered) return ControlReach::ok;
  error = "touchmuted closed the connection without an answer";
  return ControlReach::failed;
}

}  // namespace touchmute::daemon
