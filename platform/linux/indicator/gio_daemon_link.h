// The indicator's DaemonLink over the control socket: each request on a fresh connection,
// its answer collected until the daemon closes; each hold on a connection of its own, kept
// open for as long as the hold lasts. Requests still out when the link goes are cancelled, so
// that no answer reaches a model that has gone with it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/linux/indicator/daemon_link.h"
#include "platform/linux/indicator/socket_lines.h"

namespace touchmute::indicator {

class GioDaemonLink final : public DaemonLink {
 public:
  explicit GioDaemonLink(std::string socketPath) : socketPath_(std::move(socketPath)) {}
  ~GioDaemonLink() override;
  GioDaemonLink(const GioDaemonLink&) = delete;
  GioDaemonLink& operator=(const GioDaemonLink&) = delete;

  void ask(const std::string& request, Done done) override;
  std::unique_ptr<DaemonHold> hold(const std::string& name, Done ended) override;

 private:
  std::string socketPath_;
  std::vector<std::weak_ptr<ExchangeHandle>> asking_;
};

}  // namespace touchmute::indicator
