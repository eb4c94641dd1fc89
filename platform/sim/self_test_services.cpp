/*
 * Hands the path and bytes unchanged to the POSIX layer's atomic file writer.
 */
#include "platform/sim/self_test_services.h"

#include "platform/posix/atomic_file.h"

namespace touchmute::sim {

void SimSelfTestServices::writeFileAtomically(const char* path, std::string_view bytes) {
  posix::writeFileAtomically(path, bytes);
}

}  // namespace touchmute::sim
