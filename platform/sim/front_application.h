// The simulated system's application in front: Finder at start; the user brings another to the
// front with `front`, and the system tells TouchMute on the main queue, as macOS's activation
// notification does. TouchMute itself never comes to the front.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "guard/front_application.h"
#include "platform/sim/run_loop.h"

namespace touchmute::sim {

class SimFrontApplication final : public FrontApplicationService {
 public:
  static constexpr const char* finderBundleId = "com.apple.finder";
  static constexpr const char* finderName = "Finder";

  explicit SimFrontApplication(SimRunLoop& loop) : loop_(loop) {}
  SimFrontApplication(const SimFrontApplication&) = delete;
  SimFrontApplication& operator=(const SimFrontApplication&) = delete;

  std::optional<FrontApplication> frontApplication() override { return front_; }
  void observeActivation(std::function<void(const FrontApplication&)> activated) override;

  // The user brings the application to the front. The one already in front changes nothing
  // and tells nothing.
  void bringToFront(std::string bundleId, std::string name);

 private:
  SimRunLoop& loop_;
  FrontApplication front_{finderBundleId, finderName};
  std::function<void(const FrontApplication&)> activated_;
};

}  // namespace touchmute::sim
