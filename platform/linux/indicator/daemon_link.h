// The indicator's road to touchmuted: one request line on a fresh connection, one answer back
// later on the main loop. An interface so that the menu's logic runs against a fake daemon in
// the tests and against the control socket in the program.
#pragma once

#include <functional>
#include <string>

#include "platform/linux/ctl/control_client.h"

namespace touchmute::indicator {

struct DaemonAnswer {
  daemon::ControlReach reach = daemon::ControlReach::ok;
  std::string text;   // the answer's lines, when reach is ok
  std::string error;  // what failed, otherwise
};

class DaemonLink {
 public:
  using Done = std::function<void(const DaemonAnswer&)>;
  virtual ~DaemonLink() = default;
  // `done` runs exactly once, never from inside ask().
  virtual void ask(const std::string& request, Done done) = 0;
};

}  // namespace touchmute::indicator
