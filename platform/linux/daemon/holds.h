// Holds: while any client holds, the guard is off and everything passes, whatever the saved
// settings say, so that a game that holds keys while it uses the pad keeps its clicks. A hold
// is a connection kept open: when it closes, or its holder ends, the server lets the hold go,
// so nothing can leave the guard off by accident.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/linux/daemon/control_server.h"
#include "platform/linux/daemon/log.h"

namespace touchmute::daemon {

class Holds final {
 public:
  struct Hold {
    int id = 0;
    std::string name;
    Peer holder;
  };

  // `changed` runs when the first hold is taken and when the last is let go.
  Holds(const Log& log, std::function<void()> changed) : log_(log), changed_(std::move(changed)) {}
  Holds(const Holds&) = delete;
  Holds& operator=(const Holds&) = delete;

  // Takes a hold; the function returned lets it go, once, however often it runs.
  std::function<void()> take(const std::string& name, const Peer& holder);
  bool active() const { return !holds_.empty(); }
  const std::vector<Hold>& all() const { return holds_; }

 private:
  void release(int id);

  const Log& log_;
  std::function<void()> changed_;
  std::vector<Hold> holds_;
  int nextId_ = 1;
};

}  // namespace touchmute::daemon
