// The promises every fuzzed run must keep, checked after each step and, during a wait, at the
// moments a freeze must end. What reached the applications is read from the verdict lines the
// desktop prints, as the user would see them (a press or release merged away or seized reached
// no one); the rest from the guard, the application's
// delegate and the simulated system. A broken promise prints the run as a console script and
// aborts, which the fuzzer records as a crash with its input.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/fuzz_world.h"
#include "fuzz/hands.h"
#include "fuzz/step.h"
#include "fuzz/step_decoder.h"
#include "fuzz/transcript.h"

namespace touchmute::fuzz {

class InvariantChecker final {
 public:
  // How far from its due time a thaw may fire: the timer's seconds round to whole nanoseconds.
  static constexpr std::uint64_t thawTolerance = 1000;

  InvariantChecker(FuzzWorld& world, const WorldSetup& setup, const Hands& hands,
                   const Transcript& transcript);
  InvariantChecker(const InvariantChecker&) = delete;
  InvariantChecker& operator=(const InvariantChecker&) = delete;

  // Every line the desktop prints, as it is printed.
  void onLine(std::string_view line);
  // Before a step plays (none: the launch).
  void beginStep(const Step* step);
  // As a wait begins, the system hands the tap its disabled notification and the filter turns
  // the tap on again.
  void waitBegins() { tapOff_ = false; }
  // The next moment after `now` at which a wait must stop to see the freeze end on time.
  std::optional<std::uint64_t> nextFreezeCheck(std::uint64_t now) const;
  // Checks every invariant now; aborts on a breach.
  void check();
  // The state of the program and the world in a few bits: swallowed and held buttons, the
  // window, the freeze and the seize, the tap, the menu, the two switches that matter most, and
  // whether an excluded application is in front.
  std::uint32_t abstractState() const;

 private:
  void onButtonLine(bool press, std::string_view name, std::string_view verdict);
  void onKeyDown(bool posted);
  void onDroppedWhileExcluded(std::string_view event);
  void checkButtons();
  void checkCounters();
  void checkFreeze();
  void checkTap();
  void checkDebugLog();
  void checkSettings();
  bool unfreezeChosen() const;
  [[noreturn]] void breach(const std::string& what) const;

  FuzzWorld& world_;
  const Hands& hands_;
  const Transcript& transcript_;
  const Step* step_ = nullptr;

  // Buttons down as the applications see them, by number.
  std::array<bool, buttonCount> appsDown_{};
  // A dropped press whose release is still to come, and must be dropped too.
  std::array<bool, buttonCount> releaseOwed_{};
  // Disabled by the system, until its notification reaches the filter.
  bool tapOff_ = false;

  std::int64_t droppedPresses_ = 0;
  std::int64_t droppedMoves_ = 0;
  std::int64_t lastBlocked_ = 0;
  std::int64_t lastMovesFrozen_ = 0;

  bool wasFrozen_ = false;
  bool keyFrozeInStep_ = false;
  // When the current freeze must end: its last qualifying key-down plus the window.
  std::optional<std::uint64_t> thawDue_;

  std::int64_t debugLinesAtStart_;
  std::int64_t lastDebugLines_;
  std::int64_t logLines_ = 0;
  std::uint64_t logBytesRead_ = 0;
};

}  // namespace touchmute::fuzz
