// The self-test an operator starts with SIGUSR1: it posts a key press and, a moment later, a
// pointer move, then writes a one-line report of where the cursor went.
#pragma once

#include "guard/event_services.h"

namespace touchmute {

class MainLoop;
class SelfTestServices;

struct SelfTestSetup {
  EventServices* events = nullptr;
  MainLoop* loop = nullptr;
  SelfTestServices* services = nullptr;
  const char* reportPath = "/tmp/touchmute-selftest.txt";
};

void useSelfTest(const SelfTestSetup& setup);

// Step 1; steps 2 and 3 follow on the main queue.
void runSelfTest();

inline constexpr std::uint16_t selfTestKeyCode = 105;  // F13

}  // namespace touchmute
