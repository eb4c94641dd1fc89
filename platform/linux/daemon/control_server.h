// The listening end of the control socket: it takes one request line from each client and
// answers it, and keeps the clients that asked to monitor, for the lines broadcast to them, and
// those that hold the guard off, until they go. Everything runs on the daemon's loop; nothing
// here blocks, and no client can hold the daemon or shut others out: the kernel says at accept
// who each client is, each user other than root has a few places and a steady allowance of
// requests, root has places of its own beyond everyone's, one that sends no request in time is
// closed, and a lack of descriptors pauses accepting instead of spinning on a listener that
// stays readable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

#include "platform/linux/daemon/device_host.h"
#include "platform/linux/daemon/event_loop.h"
#include "platform/linux/daemon/socket_owner.h"

namespace touchmute::daemon {

// Who is at the other end, as the kernel said when the client connected.
struct Peer {
  uid_t uid = 0;
  pid_t pid = 0;
  bool root() const { return uid == 0; }
};

struct ControlAnswer {
  std::string text;        // written at once, ended with a newline
  bool subscribe = false;  // keep the client for broadcast lines
  bool hold = false;       // keep the client, silent, until it goes
  // For a client kept: runs once when it goes, however it goes, while the server runs.
  std::function<void()> released;

  // The answer, then the connection closed.
  static ControlAnswer once(std::string text) { return {std::move(text), false, false, {}}; }
  static ControlAnswer monitor(std::string greeting) {
    return {std::move(greeting), true, false, {}};
  }
  static ControlAnswer holding(std::string text, std::function<void()> released) {
    return {std::move(text), false, true, std::move(released)};
  }
};

struct ControlLimits {
  // All users' clients together, monitors and holds included; one more is closed at once.
  std::size_t maxClients = 64;
  // Places beyond those that only root can have, so that root always gets in.
  std::size_t rootClients = 8;
  // Each user other than root: connections of every kind, and monitors among them.
  std::size_t perUser = 4;
  std::size_t monitorsPerUser = 2;
  // Each connection of a user other than root is one request of that user's allowance: a burst
  // of `requestBurst`, then one per `requestIntervalUs`. Beyond it a client is refused.
  std::size_t requestBurst = 20;
  std::int64_t requestIntervalUs = 100'000;
  // From connecting to a whole request line. Monitors and holds wait by design and have none.
  std::int64_t requestTimeoutUs = 5'000'000;
  // While descriptors run out and no client leaves to free one.
  std::int64_t acceptRetryUs = 1'000'000;
};

// SO_PEERCRED of a connected socket; nullopt when the kernel does not say.
std::optional<Peer> kernelPeer(int fd);

class ControlServer final {
 public:
  using Handler = std::function<ControlAnswer(std::string_view line, const Peer& peer)>;
  using PeerOf = std::function<std::optional<Peer>(int fd)>;

  // `clock` is the server's own: its timer is armed only while a client owes a request, or
  // while accepting is paused, so an idle daemon never wakes for it.
  ControlServer(EventLoop& loop, Clock& clock, Handler handler, ControlLimits limits = {},
                PeerOf peerOf = kernelPeer)
      : loop_(loop),
        clock_(clock),
        handler_(std::move(handler)),
        limits_(limits),
        peerOf_(std::move(peerOf)) {}
  ~ControlServer();
  ControlServer(const ControlServer&) = delete;
  ControlServer& operator=(const ControlServer&) = delete;

  // Binds a fresh socket at `path`, open to the owner and the group. A stale one is replaced;
  // one where a daemon still answers is left to it, and `error` names that daemon.
  bool listen(const std::string& path, std::string& error);
  // Sends one line to every monitoring client; one that cannot keep up is dropped.
  void broadcast(std::string_view line);
  std::size_t monitors() const;
  std::size_t clients() const { return clients_.size(); }
  bool accepting() const { return listener_ >= 0 && !paused_; }

 private:
  enum class Role : std::uint8_t { asking, monitoring, holding };
  struct Client {
    Peer peer;
    std::string input;
    Role role = Role::asking;
    std::int64_t deadlineUs = 0;  // for its request, while asking
    std::function<void()> released;
  };
  void accept();
  // Null when `peer` may have one more client; else why not.
  const char* refusal(const Peer& peer);
  void readFrom(int fd);
  ControlAnswer answer(std::string_view line, const Peer& peer);
  void drop(int fd);
  bool send(int fd, std::string_view text);
  void onTimer();
  void pauseAccepting();
  void resumeAccepting();
  void rearm();

  EventLoop& loop_;
  Clock& clock_;
  Handler handler_;
  ControlLimits limits_;
  PeerOf peerOf_;
  int listener_ = -1;
  std::string path_;
  std::optional<FileIdentity>
      bound_;  // the socket made at path_, removed at the end if still there
  std::map<int, Client> clients_;
  // Per user other than root: when its allowance is whole again, one interval per request
  // taken; a user whose allowance is whole is not kept.
  std::map<uid_t, std::int64_t> allowanceFullAtUs_;
  bool paused_ = false;
  std::int64_t resumeAtUs_ = 0;
  std::optional<std::int64_t> armedAt_;
};

}  // namespace touchmute::daemon
