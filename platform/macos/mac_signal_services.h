// POSIX signal disposition and dispatch signal sources on the main queue, for the SIGUSR1
// self-test.
#pragma once

#include "app/app_services.h"

namespace touchmute::macos {

class MacSignalServices final : public SignalServices {
 public:
  MacSignalServices() = default;
  MacSignalServices(const MacSignalServices&) = delete;
  MacSignalServices& operator=(const MacSignalServices&) = delete;

  int usr1() override;
  void ignore(int signal) override;
  std::unique_ptr<SignalSource> makeSource(int signal) override;
};

}  // namespace touchmute::macos
