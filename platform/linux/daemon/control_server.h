// The listening end of the control socket: it takes one request line from each client and
// answers it, and keeps the clients that asked to monitor, for the lines broadcast to them.
// Everything runs on the daemon's loop; nothing here blocks, and no client can hold the daemon:
// their number is capped, one that sends no request in time is closed, and a lack of
// descriptors pauses accepting instead of spinning on a listener that stays readable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/linux/daemon/device_host.h"
#include "platform/linux/daemon/event_loop.h"
#include "platform/linux/daemon/socket_owner.h"

namespace touchmute::daemon {

struct ControlAnswer {
  std::string text;        // written at once, ended with a newline
  bool subscribe = false;  // keep the client for broadcast lines
};

struct ControlLimits {
  std::size_t maxClients = 16;  // monitors included; one more is closed at once
  // From connecting to a whole request line. Monitors wait by design and have none.
  std::int64_t requestTimeoutUs = 5'000'000;
  // While descriptors run out and no client leaves to free one.
  std::int64_t acceptRetryUs = 1'000'000;
};

class ControlServer final {
 public:
  using Handler = std::function<ControlAnswer(std::string_view line)>;

  // `clock` is the server's own: its timer is armed only while a client owes a request, or
  // while accepting is paused, so an idle daemon never wakes for it.
  ControlServer(EventLoop& loop, Clock& clock, Handler handler, ControlLimits limits = {})
      : loop_(loop), clock_(clock), handler_(std::move(handler)), limits_(limits) {}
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
  struct Client {
    std::string input;
    bool monitoring = false;
    std::int64_t deadlineUs = 0;  // for its request; monitors have none
  };
  void accept();
  void readFrom(int fd);
  ControlAnswer answer(std::string_view line);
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
  int listener_ = -1;
  std::string path_;
  std::optional<FileIdentity>
      bound_;  // the socket made at path_, removed at the end if still there
  std::map<int, Client> clients_;
  bool paused_ = false;
  std::int64_t resumeAtUs_ = 0;
  std::optional<std::int64_t> armedAt_;
};

}  // namespace touchmute::daemon
