// The listening end of the control socket: it takes one request line from each client and
// answers it, and keeps the clients that asked to monitor, for the lines broadcast to them.
// Everything runs on the daemon's loop; nothing here blocks.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "platform/linux/daemon/event_loop.h"

namespace touchmute::daemon {

struct ControlAnswer {
  std::string text;        // written at once, ended with a newline
  bool subscribe = false;  // keep the client for broadcast lines
};

class ControlServer final {
 public:
  using Handler = std::function<ControlAnswer(std::string_view line)>;

  ControlServer(EventLoop& loop, Handler handler) : loop_(loop), handler_(std::move(handler)) {}
  ~ControlServer();
  ControlServer(const ControlServer&) = delete;
  ControlServer& operator=(const ControlServer&) = delete;

  // Binds a fresh socket at `path` (a stale one is replaced), open to the owner and the group.
  bool listen(const std::string& path, std::string& error);
  // Sends one line to every monitoring client; one that cannot keep up is dropped.
  void broadcast(std::string_view line);
  std::size_t monitors() const;

 private:
  struct Client {
    std::string input;
    bool monitoring = false;
  };
  void accept();
  void readFrom(int fd);
  void drop(int fd);
  bool send(int fd, std::string_view text);

  EventLoop& loop_;
  Handler handler_;
  int listener_ = -1;
  std::string path_;
  std::map<int, Client> clients_;
};

}  // namespace touchmute::daemon
