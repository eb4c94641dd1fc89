// The indicator's road to touchmuted: one request line on a fresh connection, one answer back
// later on the main loop; and holds, which last as long as their connection. An interface so
// that the menu's logic runs against a fake daemon in the tests and against the control socket
// in the program.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/linux/ctl/control_client.h"

namespace touchmute::indicator {

struct DaemonAnswer {
  daemon::ControlReach reach = daemon::ControlReach::ok;
  std::string text;   // the answer's lines, when reach is ok
  std::string error;  // what failed, otherwise
};

// A hold on the daemon: the guard stays off while this object lives.
class DaemonHold {
 public:
  virtual ~DaemonHold() = default;
};

class DaemonLink {
 public:
  using Done = std::function<void(const DaemonAnswer&)>;
  virtual ~DaemonLink() = default;
  // `done` runs exactly once, never from inside ask().
  virtual void ask(const std::string& request, Done done) = 0;
  // Asks for a hold named `name`. `ended` runs, from the main loop, if the daemon refuses it or
  // the connection ends while the hold lives; never once the hold is destroyed.
  virtual std::unique_ptr<DaemonHold> hold(const std::string& name, Done ended) = 0;
};

}  // namespace touchmute::indicator
