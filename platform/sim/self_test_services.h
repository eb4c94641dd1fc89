// What the self-test needs of the simulated system: the Accessibility trust check and the real
// atomic write of its report.
#pragma once

#include "diag/self_test_services.h"
#include "platform/sim/accessibility.h"

namespace touchmute::sim {

class SimSelfTestServices final : public SelfTestServices {
 public:
  explicit SimSelfTestServices(SimAccessibility& accessibility) : accessibility_(accessibility) {}
  SimSelfTestServices(const SimSelfTestServices&) = delete;
  SimSelfTestServices& operator=(const SimSelfTestServices&) = delete;

  bool isProcessTrusted() override { return accessibility_.isProcessTrusted(); }
  void writeFileAtomically(const char* path, std::string_view bytes) override;

 private:
  SimAccessibility& accessibility_;
};

}  // namespace touchmute::sim
