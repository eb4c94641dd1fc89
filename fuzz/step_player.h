// Plays decoded steps on the fuzz world the way the console plays its commands: each step's
// events, then whatever became due. A wait stops at the moments the checker needs to see, which
// changes nothing: everything still runs in order of due time.
#pragma once

#include "fuzz/fuzz_world.h"
#include "fuzz/hands.h"
#include "fuzz/invariant_checker.h"
#include "fuzz/step.h"

namespace touchmute::fuzz {

class StepPlayer final {
 public:
  StepPlayer(FuzzWorld& world, InvariantChecker& checker, Hands& hands)
      : world_(world), checker_(checker), hands_(hands) {}
  StepPlayer(const StepPlayer&) = delete;
  StepPlayer& operator=(const StepPlayer&) = delete;

  // Plays one step and checks the invariants after it; false once the application has quit.
  bool play(const Step& step);

 private:
  void perform(const Step& step);
  void wait(std::uint64_t nanos);
  void writeDefaults(const Step& step);
  sim::SimPointer& pointer(Device device);

  FuzzWorld& world_;
  InvariantChecker& checker_;
  Hands& hands_;
};

}  // namespace touchmute::fuzz
