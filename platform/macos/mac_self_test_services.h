// What the self-test needs besides the event services: the Accessibility trust check without a
// prompt, and the atomic replacement of its report file.
#pragma once

#include "diag/self_test_services.h"

namespace touchmute::macos {

class MacSelfTestServices final : public SelfTestServices {
 public:
  MacSelfTestServices() = default;
  MacSelfTestServices(const MacSelfTestServices&) = delete;
  MacSelfTestServices& operator=(const MacSelfTestServices&) = delete;

  bool isProcessTrusted() override;
  // Through the POSIX helper: a temporary file beside the report, renamed over it, so that a
  // link planted at the report's path in /tmp is replaced rather than written through.
  void writeFileAtomically(const char* path, std::string_view bytes) override;
};

}  // namespace touchmute::macos
