// The fuzz target: each input is a world to start and up to 2,000 things the user or the system
// does to it. The whole program runs on a fresh simulated desktop in virtual time, and after
// every step the invariants of InvariantChecker are checked. TOUCHMUTE_FUZZ_PRINT=1 prints each
// input as a console script as it plays.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "fuzz/fuzz_world.h"
#include "fuzz/hands.h"
#include "fuzz/invariant_checker.h"
#include "fuzz/step_decoder.h"
#include "fuzz/step_player.h"
#include "fuzz/transcript.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace touchmute::fuzz;
  static const bool print = std::getenv("TOUCHMUTE_FUZZ_PRINT") != nullptr;

  const Script script = decodeScript(data, size);
  Transcript transcript;
  transcript.add(setupText(script.setup));
  Hands hands;
  FuzzWorld world(scratchDirectory(), script.setup);
  InvariantChecker checker(world, script.setup, hands, transcript);
  world.desktop.setOutputReceiver([&checker](std::string_view line) { checker.onLine(line); });

  checker.beginStep(nullptr);
  world.launch();
  checker.check();
  StepPlayer player(world, checker, hands);
  for (const Step& step : script.steps) {
    transcript.add(commandText(step));
    if (!player.play(step)) break;
  }

  world.desktop.setOutputReceiver(nullptr);
  if (print) transcript.print(stdout);
  return 0;
}
