// The main bundle's location, which the launch sequence tests for /Applications/.
#pragma once

#include "app/app_services.h"

namespace touchmute::macos {

class MacBundle final : public Bundle {
 public:
  MacBundle() = default;
  MacBundle(const MacBundle&) = delete;
  MacBundle& operator=(const MacBundle&) = delete;

  std::string bundlePath() override;
};

}  // namespace touchmute::macos
