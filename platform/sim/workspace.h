// The simulated workspace: asked to open a location, it prints "open URL".
#pragma once

#include "menu/menu_services.h"
#include "platform/sim/output.h"

namespace touchmute::sim {

class SimWorkspace final : public Workspace {
 public:
  explicit SimWorkspace(SimOutput& output) : output_(output) {}
  SimWorkspace(const SimWorkspace&) = delete;
  SimWorkspace& operator=(const SimWorkspace&) = delete;

  bool openURL(std::string_view url) override;

 private:
  SimOutput& output_;
};

}  // namespace touchmute::sim
