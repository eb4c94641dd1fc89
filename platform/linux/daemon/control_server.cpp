#include "platform/linux/daemon/control_server.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/linux/daemon/control_protocol.h"
#include "platform/linux/daemon/socket_owner.h"

namespace touchmute::daemon {

namespace {
// A request is one short line; anything longer is not a client of ours.
constexpr std::size_t maxRequestBytes = 256;

// The descriptors, or the kernel memory for a socket, have run out: accepting again at once
// would fail the same way.
bool outOfResources(int error) {
  return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}
}  // namespace

ControlServer::~ControlServer() {
  for (const auto& [fd, client] : clients_) {
    loop_.unwatch(fd);
    ::close(fd);
  }
  if (listener_ >= 0) {
    loop_.unwatch(listener_);
    loop_.unwatch(clock_.timerFd());
    if (armedAt_) clock_.disarm();
    ::close(listener_);
    // Only our own socket: a daemon started after us may have made the path its own.
    if (bound_ && fileIdentity(path_) == bound_) ::unlink(path_.c_str());
  }
}

bool ControlServer::listen(const std::string& path, std::string& error) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) {
    error = "control socket " + path + ": path too long for a socket";
    return false;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = std::string("control socket: ") + std::strerror(errno);
    return false;
  }
  if (const std::optional<pid_t> other = socketListener(path)) {
    error = "touchmuted is already running on " + path +
            (*other > 0 ? " (pid " + std::to_string(*other) + ")" : std::string());
    ::close(fd);
    return false;
  }
  // Nobody answers there: what is left is a dead daemon's socket.
  ::unlink(path.c_str());
  // Created with no access for others from the start; chmod then opens it to the group.
  const mode_t old = ::umask(0117);
  const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::umask(old);
  if (!bound || ::chmod(path.c_str(), 0660) != 0 || ::listen(fd, 8) != 0 ||
      !loop_.watch(fd, [this] { accept(); })) {
    error = "control socket " + path + ": " + std::strerror(errno);
    ::close(fd);
    return false;
  }
  if (!loop_.watch(clock_.timerFd(), [this] { onTimer(); })) {
    error = std::string("the control socket's timer: ") + std::strerror(errno);
    loop_.unwatch(fd);
    ::close(fd);
    return false;
  }
  listener_ = fd;
  path_ = path;
  bound_ = fileIdentity(path);
  return true;
}

void ControlServer::accept() {
  for (;;) {
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (outOfResources(errno)) pauseAccepting();
      return;
    }
    if (clients_.size() >= limits_.maxClients) {
      send(fd, errorAnswer("too many clients") + "\n");
      ::close(fd);
      continue;
    }
    if (!loop_.watch(fd, [this, fd] { readFrom(fd); })) {
      ::close(fd);
      continue;
    }
    clients_[fd] = Client{{}, false, clock_.nowUs() + limits_.requestTimeoutUs};
    rearm();
  }
}

void ControlServer::readFrom(int fd) {
  auto found = clients_.find(fd);
  if (found == clients_.end()) return;
  char buffer[512];
  const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
  if (got < 0 && (errno == EAGAIN || errno == EINTR)) return;
  if (got <= 0) {
    drop(fd);
    return;
  }
  Client& client = found->second;
  // A monitor says nothing more; whatever it sends is ignored.
  if (client.monitoring) return;
  client.input.append(buffer, static_cast<std::size_t>(got));
  const auto end = client.input.find('\n');
  if (end == std::string::npos) {
    if (client.input.size() > maxRequestBytes) {
      send(fd, errorAnswer("request too long") + "\n");
      drop(fd);
    }
    return;
  }
  const ControlAnswer reply = answer(std::string_view(client.input).substr(0, end));
  if (!send(fd, reply.text + "\n") || !reply.subscribe) {
    drop(fd);
    return;
  }
  client.monitoring = true;
  client.input.clear();
  rearm();
}

ControlAnswer ControlServer::answer(std::string_view line) {
  // Whatever a request makes go wrong costs that request its answer, never the daemon its loop.
  try {
    return handler_(line);
  } catch (const std::exception& e) {
    return ControlAnswer{errorAnswer(std::string("request failed: ") + e.what()), false};
  } catch (...) {
    return ControlAnswer{errorAnswer("request failed"), false};
  }
}

void ControlServer::broadcast(std::string_view line) {
  std::string text(line);
  text.push_back('\n');
  std::vector<int> slow;
  for (const auto& [fd, client] : clients_)
    if (client.monitoring && !send(fd, text)) slow.push_back(fd);
  for (const int fd : slow) drop(fd);
}

std::size_t ControlServer::monitors() const {
  return static_cast<std::size_t>(std::count_if(clients_.begin(), clients_.end(),
                                                [](const auto& c) { return c.second.monitoring; }));
}

bool ControlServer::send(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t sent = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0 && errno == EINTR) continue;
    // A client whose buffer is full is not reading: it loses its connection, never the daemon
    // its time.
    if (sent <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

void ControlServer::drop(int fd) {
  loop_.unwatch(fd);
  clients_.erase(fd);
  ::close(fd);
  // The descriptor just freed is one the next client can have.
  if (paused_) resumeAccepting();
  rearm();
}

void ControlServer::onTimer() {
  clock_.acknowledge();
  const std::int64_t now = clock_.nowUs();
  std::vector<int> late;
  for (const auto& [fd, client] : clients_)
    if (!client.monitoring && client.deadlineUs <= now) late.push_back(fd);
  for (const int fd : late) {
    send(fd, errorAnswer("no request in time") + "\n");
    drop(fd);
  }
  if (paused_ && resumeAtUs_ <= now) resumeAccepting();
  rearm();
}

void ControlServer::pauseAccepting() {
  loop_.unwatch(listener_);
  paused_ = true;
  resumeAtUs_ = clock_.nowUs() + limits_.acceptRetryUs;
  rearm();
}

void ControlServer::resumeAccepting() {
  if (!loop_.watch(listener_, [this] { accept(); })) {
    resumeAtUs_ = clock_.nowUs() + limits_.acceptRetryUs;
    return;
  }
  paused_ = false;
}

void ControlServer::rearm() {
  std::optional<std::int64_t> due;
  for (const auto& [fd, client] : clients_)
    if (!client.monitoring) due = std::min(due.value_or(client.deadlineUs), client.deadlineUs);
  if (paused_) due = std::min(due.value_or(resumeAtUs_), resumeAtUs_);
  if (due == armedAt_) return;
  if (due) {
    clock_.armAt(*due);
  } else {
    clock_.disarm();
  }
  armedAt_ = due;
}

}  // namespace touchmute::daemon
