/*
 * Asks the system for trust anew on each call and leaves report writing to the POSIX helper.
 */
#include "platform/macos/mac_self_test_services.h"

#include <ApplicationServices/ApplicationServices.h>

#include "platform/posix/atomic_file.h"

namespace touchmute::macos {

bool MacSelfTestServices::isProcessTrusted() {
  return AXIsProcessTrusted();
}

void MacSelfTestServices::writeFileAtomically(const char* path, std::string_view bytes) {
  // The helper's result is discarded, so a caller gets no sign of a failed write.
  static_cast<void>(posix::writeFileAtomically(path, bytes));
}

}  // namespace touchmute::macos
