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
constexpr int acceptsPerWake = 16;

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

std::optional<Peer> kernelPeer(int fd) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
      size != sizeof credentials)
    return std::nullopt;
  return Peer{credentials.uid, credentials.pid};
}

void ControlServer::accept() {
  // A few at a time: a user connecting as fast as it can must not keep the loop from the pad's
  // frames; the listener stays readable and is served again on the next turn.
  for (int taken = 0; taken < acceptsPerWake; ++taken) {
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (outOfResources(errno)) pauseAccepting();
      return;
    }
    const std::optional<Peer> peer = peerOf_(fd);
    if (!peer) {
      ::close(fd);
      continue;
    }
    if (const char* why = refusal(*peer)) {
      send(fd, errorAnswer(why) + "\n");
      ::close(fd);
      continue;
    }
    if (!loop_.watch(fd, [this, fd] { readFrom(fd); })) {
      ::close(fd);
      continue;
    }
    clients_[fd] = Client{*peer, {}, Role::asking, clock_.nowUs() + limits_.requestTimeoutUs, {}};
    rearm();
  }
}

const char* ControlServer::refusal(const Peer& peer) {
  if (peer.root()) {
    return clients_.size() >= limits_.maxClients + limits_.rootClients ? "too many clients"
                                                                       : nullptr;
  }
  if (clients_.size() >= limits_.maxClients) return "too many clients";
  const auto own =
      static_cast<std::size_t>(std::count_if(clients_.begin(), clients_.end(), [&](const auto& c) {
        return c.second.peer.uid == peer.uid;
      }));
  if (own >= limits_.perUser) return "too many clients of this user";
  // The allowance: a request costs one interval of the time until it is whole again, and the
  // burst is as many intervals as may be owed at once.
  const std::int64_t now = clock_.nowUs();
  std::erase_if(allowanceFullAtUs_, [now](const auto& user) { return user.second <= now; });
  const std::int64_t fullAt =
      std::max(allowanceFullAtUs_[peer.uid], now) + limits_.requestIntervalUs;
  if (fullAt - now > static_cast<std::int64_t>(limits_.requestBurst) * limits_.requestIntervalUs)
    return "too many requests";
  allowanceFullAtUs_[peer.uid] = fullAt;
  return nullptr;
}

void ControlServer::readFrom(int fd) {
  auto found = clients_.find(fd);
  if (found == clients_.end()) return;
  char buffer[512];
  const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
  if (got < 0 && (errno == EAGAIN || errno == EINTR)) return;
  // A monitor or a holder says nothing after its request: one that does is not a client of ours,
  // and would wake the loop for nothing.
  if (got <= 0 || found->second.role != Role::asking) {
    drop(fd);
    return;
  }
  Client& client = found->second;
  client.input.append(buffer, static_cast<std::size_t>(got));
  const auto end = client.input.find('\n');
  if (end == std::string::npos) {
    if (client.input.size() > maxRequestBytes) {
      send(fd, errorAnswer("request too long") + "\n");
      drop(fd);
    }
    return;
  }
  ControlAnswer reply = answer(std::string_view(client.input).substr(0, end), client.peer);
  if (reply.subscribe && !client.peer.root()) {
    const auto monitoring = static_cast<std::size_t>(
        std::count_if(clients_.begin(), clients_.end(), [&](const auto& c) {
          return c.second.peer.uid == client.peer.uid && c.second.role == Role::monitoring;
        }));
    if (monitoring >= limits_.monitorsPerUser)
      reply = ControlAnswer::once(errorAnswer("too many monitors of this user"));
  }
  if (!reply.subscribe && !reply.hold) {
    send(fd, reply.text + "\n");
    drop(fd);
    return;
  }
  // Kept from here, so that a client gone before its answer is written is released all the same.
  client.role = reply.subscribe ? Role::monitoring : Role::holding;
  client.released = std::move(reply.released);
  client.input.clear();
  if (!send(fd, reply.text + "\n")) {
    drop(fd);
    return;
  }
  rearm();
}

ControlAnswer ControlServer::answer(std::string_view line, const Peer& peer) {
  // Whatever a request makes go wrong costs that request its answer, never the daemon its loop.
  try {
    return handler_(line, peer);
  } catch (const std::exception& e) {
    return ControlAnswer::once(errorAnswer(std::string("request failed: ") + e.what()));
  } catch (...) {
    return ControlAnswer::once(errorAnswer("request failed"));
  }
}

void ControlServer::broadcast(std::string_view line) {
  std::string text(line);
  text.push_back('\n');
  std::vector<int> slow;
  for (const auto& [fd, client] : clients_)
    if (client.role == Role::monitoring && !send(fd, text)) slow.push_back(fd);
  for (const int fd : slow) drop(fd);
}

std::size_t ControlServer::monitors() const {
  return static_cast<std::size_t>(
      std::count_if(clients_.begin(), clients_.end(),
                    [](const auto& c) { return c.second.role == Role::monitoring; }));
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
  const auto found = clients_.find(fd);
  if (found == clients_.end()) return;
  std::function<void()> released = std::move(found->second.released);
  loop_.unwatch(fd);
  clients_.erase(found);
  ::close(fd);
  // The descriptor just freed is one the next client can have.
  if (paused_) resumeAccepting();
  rearm();
  // Last: what it runs may broadcast, and the client is gone from the list by now.
  if (released) released();
}

void ControlServer::onTimer() {
  clock_.acknowledge();
  const std::int64_t now = clock_.nowUs();
  std::vector<int> late;
  for (const auto& [fd, client] : clients_)
    if (client.role == Role::asking && client.deadlineUs <= now) late.push_back(fd);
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
    // If watching fails, the listener stays paused with a new retry time. Both callers go on to
    // rearm, which sets the timer for it.
    resumeAtUs_ = clock_.nowUs() + limits_.acceptRetryUs;
    return;
  }
  paused_ = false;
}

void ControlServer::rearm() {
  std::optional<std::int64_t> due;
  for (const auto& [fd, client] : clients_)
    if (client.role == Role::asking)
      due = std::min(due.value_or(client.deadlineUs), client.deadlineUs);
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
