// The application in front on macOS: the shared workspace's frontmost application at launch,
// then each activation the workspace announces, heard on the main queue.
#pragma once

#include <memory>

#include "guard/front_application.h"

namespace touchmute::macos {

class MacFrontApplication final : public FrontApplicationService {
 public:
  MacFrontApplication();
  ~MacFrontApplication() override;
  MacFrontApplication(const MacFrontApplication&) = delete;
  MacFrontApplication& operator=(const MacFrontApplication&) = delete;

  std::optional<FrontApplication> frontApplication() override;
  void observeActivation(std::function<void(const FrontApplication&)> activated) override;

 private:
  struct Observation;
  std::unique_ptr<Observation> observation_;
};

}  // namespace touchmute::macos
