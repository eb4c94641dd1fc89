// One benchmark's world: a simulated desktop in virtual time, a guard over it with its tap
// installed, the debug log bound to a flag path of its own that never exists (never the real
// one), an application in front that is not on the non-empty excluded list, a typing window
// opened by a key-down, and the events every decision benchmark hands to `Guard::handle`, built
// once. The virtual clock stands still, so the window stays open for as long as the world lives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "bench/counting_log_files.h"
#include "guard/guard.h"
#include "platform/sim/desktop.h"
#include "tests/unit/sim_temp_dir.h"

namespace touchmute::bench {

using sim::testing::TempDir;

// Where the cursor stands and the prebuilt events happen. Trackpads report positions in 1/256
// steps, and those fractions are what the number text meets in use; a whole number or a half
// would measure the one kind of coordinate that takes a short road.
inline constexpr Point cursorAt{834.83984375, 447.12109375};
inline constexpr Point prebuiltMoveAt{835.58984375, 446.87109375};
// The same move at a whole-number and at a half coordinate, to show that the cost of a traced
// move does not depend on the kind of number.
inline constexpr Point wholeMoveAt{836.0, 446.0};
inline constexpr Point halfMoveAt{835.5, 446.5};

// Events built once, flags clear, at or near the cursor.
struct PrebuiltEvents {
  Event* press = nullptr;      // left button down
  Event* release = nullptr;    // left button up
  Event* scroll = nullptr;     // scroll wheel
  Event* move = nullptr;       // pointer moved, a little off the cursor, at 1/256 fractions
  Event* moveWhole = nullptr;  // the same at whole-number coordinates
  Event* moveHalf = nullptr;   // the same at halves
  Event* drag = nullptr;       // left drag; its press was never swallowed
  Event* gesture = nullptr;    // trackpad gesture (magnify)
  Event* keyDown = nullptr;    // a letter key, no modifier
};

class BenchWorld final {
 public:
  // Far longer than any benchmark, although the clock never moves anyway.
  static constexpr std::int64_t windowMs = 3'600'000;
  static constexpr const char* frontBundleId = "com.apple.finder";
  static constexpr const char* excludedBundleId = "com.valvesoftware.steam";

  // With `freezeCursor`, the opening key-down also begins a cursor freeze; without it,
  // `blockCursor` is off and moves inside the window pass.
  explicit BenchWorld(bool freezeCursor);
  ~BenchWorld();
  BenchWorld(const BenchWorld&) = delete;
  BenchWorld& operator=(const BenchWorld&) = delete;

  Guard& guard() { return guard_; }
  sim::SimDesktop& desktop() { return desktop_; }
  const PrebuiltEvents& events() const { return events_; }
  // How often the debug log has asked whether its flag file exists.
  std::uint64_t flagChecks() const { return logFiles_.existsCalls(); }

  // Runs the follow-ups that held moves queued on the main queue, which frees their blocks.
  void runQueued() { desktop_.runDue(); }
  std::size_t queuedCount() { return desktop_.loop().pendingCount(); }

  // Empty while the world is as the benchmarks assume (window open, a freeze in force exactly
  // when asked for, not one debug line written); otherwise what is off.
  std::string problem();

 private:
  Event* mouseEvent(EventType type, Point at, std::uint32_t button);

  TempDir dir_;  // first in, last out
  sim::SimDesktop desktop_;
  Guard guard_;
  SharedGuardStandIn standIn_;
  CountingLogFiles logFiles_;
  std::string flagPath_;
  std::string logPath_;
  bool freezeCursor_;
  PrebuiltEvents events_;
};

}  // namespace touchmute::bench
