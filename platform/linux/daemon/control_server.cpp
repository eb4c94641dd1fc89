#include "platform/linux/daemon/control_server.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace touchmute::daemon {

namespace {
// A request is one short line; anything longer is not a client of ours.
constexpr std::size_t maxRequestBytes = 256;
}  // namespace

ControlServer::~ControlServer() {
  std::vector<int> fds;
  for (const auto& [fd, client] : clients_) fds.push_back(fd);
  for (const int fd : fds) drop(fd);
  if (listener_ >= 0) {
    loop_.unwatch(listener_);
    ::close(listener_);
    ::unlink(path_.c_str());
  }
}

bool ControlServer::listen(const std::string& path, std::string& error) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) {
    error = path + ": path too long for a socket";
    return false;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = std::string("socket: ") + std::strerror(errno);
    return false;
  }
  ::unlink(path.c_str());
  // Created with no access for others from the start; chmod then opens it to the group.
  const mode_t old = ::umask(0117);
  const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::umask(old);
  if (!bound || ::chmod(path.c_str(), 0660) != 0 || ::listen(fd, 8) != 0 ||
      !loop_.watch(fd, [this] { accept(); })) {
    error = path + ": " + std::strerror(errno);
    ::close(fd);
    return false;
  }
  listener_ = fd;
  path_ = path;
  return true;
}

void ControlServer::accept() {
  for (;;) {
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    clients_[fd] = Client{};
    if (!loop_.watch(fd, [this, fd] { readFrom(fd); })) {
      clients_.erase(fd);
      ::close(fd);
    }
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
      send(fd, "{\"error\":\"request too long\"}\n");
      drop(fd);
    }
    return;
  }
  const ControlAnswer answer = handler_(std::string_view(client.input).substr(0, end));
  if (!send(fd, answer.text + "\n") || !answer.subscribe) {
    drop(fd);
    return;
  }
  client.monitoring = true;
  client.input.clear();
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
}

}  // namespace touchmute::daemon
