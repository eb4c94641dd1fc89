// What the self-test needs besides the event services: the Accessibility trust check without
// a prompt, and an atomic write of its report.
#pragma once

#include <string_view>

namespace touchmute {

class SelfTestServices {
 public:
  virtual ~SelfTestServices() = default;
  virtual bool isProcessTrusted() = 0;
  // Replaces the file with exactly these bytes, so a reader never sees a partial report.
  // Errors are ignored.
  virtual void writeFileAtomically(const char* path, std::string_view bytes) = 0;
};

}  // namespace touchmute
