// The application in front, as the system reports it. The guard stands aside while the user
// works in an application they excluded (a game, a drawing tool), so it must know which one
// that is and hear at once when another comes to the front.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace touchmute {

struct FrontApplication {
  std::string bundleId;
  std::string name;  // as the user knows it, for the menu
};

class FrontApplicationService {
 public:
  virtual ~FrontApplicationService() = default;
  // The application in front now; nothing while none is known.
  virtual std::optional<FrontApplication> frontApplication() = 0;
  // From now on, `activated` runs on the main queue each time another application comes to
  // the front. One observer at a time; an empty function stops the observing.
  virtual void observeActivation(std::function<void(const FrontApplication&)> activated) = 0;
};

}  // namespace touchmute
