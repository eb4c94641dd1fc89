// Turns fuzz input bytes into a world to start and a bounded list of steps. The first byte sets
// up the world (permissions, tap refusal, bundle place, debug log); then each step is an
// operation byte and its arguments. Every input decodes to something, so every mutation plays.
// fuzz/encode_seed.py writes the same encoding from a console script: change both together.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/step.h"
#include "platform/sim/hid_system.h"

namespace touchmute::fuzz {

// Keeps one input's run short.
inline constexpr std::size_t maxSteps = 2000;

struct WorldSetup {
  bool trusted = false;
  sim::InputMonitoring inputMonitoring = sim::InputMonitoring::undetermined;
  bool tapRefuse = false;
  bool loginFail = false;
  bool outsideApplications = false;
  bool debugOn = false;
  // Lines the debug log is taken to have written already this run, to reach its cap.
  std::int64_t debugLinesAtStart = 0;
};

struct Script {
  WorldSetup setup;
  std::vector<Step> steps;
};

Script decodeScript(const std::uint8_t* data, std::size_t size);

// The console invocation that starts the same world, as a comment line.
std::string setupText(const WorldSetup& setup);

}  // namespace touchmute::fuzz
