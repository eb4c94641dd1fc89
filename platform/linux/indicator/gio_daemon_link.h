// The indicator's DaemonLink over the control socket: each request on a fresh connection,
// its answer collected until the daemon closes; each hold on a connection of its own, kept
// open for as long as the hold lasts.
#pragma once

#include <string>

#include "platform/linux/indicator/daemon_link.h"

namespace touchmute::indicator {

class GioDaemonLink final : public DaemonLink {
 public:
  explicit GioDaemonLink(std::string socketPath) : socketPath_(std::move(socketPath)) {}
  void ask(const std::string& request, Done done) override;
  std::unique_ptr<DaemonHold> hold(const std::string& name, Done ended) override;

 private:
  std::string socketPath_;
};

}  // namespace touchmute::indicator
