#include "platform/sim/front_application.h"

#include <utility>

namespace touchmute::sim {

void SimFrontApplication::observeActivation(
    std::function<void(const FrontApplication&)> activated) {
  activated_ = std::move(activated);
}

void SimFrontApplication::bringToFront(std::string bundleId, std::string name) {
  // Applications without an identifier are told apart by name.
  if (bundleId == front_.bundleId && (!bundleId.empty() || name == front_.name)) return;
  front_ = FrontApplication{std::move(bundleId), std::move(name)};
  // The notification carries the application activated; whoever observes when it is delivered
  // hears of it.
  loop_.async([this, activated = front_] {
    if (activated_) activated_(activated);
  });
}

}  // namespace touchmute::sim
