// The indicator's DaemonLink over the control socket: each request on a fresh connection,
// its answer collected until the daemon closes.
#pragma once

#include <string>

#include "platform/linux/indicator/daemon_link.h"

namespace touchmute::indicator {

class GioDaemonLink final : public DaemonLink {
 public:
  explicit GioDaemonLink(std::string socketPath) : socketPath_(std::move(socketPath)) {}
  void ask(const std::string& request, Done done) override;

 private:
  std::string socketPath_;
};

}  // namespace touchmute::indicator
