/*
 * Looks a step up by its benchmark name and warms it up in a world of its own. It then calls the
 * step in batches through one non-inlined function, so that set-up and queued follow-ups stay
 * outside the counted code. The stat, trace-line and touchpad steps take a world only to fit the
 * decisions' signature, and ignore it.
 */
#include "bench/instruction_count.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/decisions.h"
#include "bench/touchpad_frames.h"
#include "bench/trace_line.h"

namespace {

// Set before the warm-up, since the stat step reads it on each call; building it once keeps string
// work out of the count.
std::string yardstickPath;

touchmute::Event* emptyStep(touchmute::bench::BenchWorld&) {
  return nullptr;
}

touchmute::Event* statMissingPath(touchmute::bench::BenchWorld&) {
  struct stat info {};
  benchmark::DoNotOptimize(::stat(yardstickPath.c_str(), &info));
  return nullptr;
}

touchmute::Event* formatTraceLine(touchmute::bench::BenchWorld&) {
  touchmute::LineBuffer line;
  touchmute::bench::formatMoveTraceLine(line, touchmute::bench::prebuiltMoveAt);
  benchmark::DoNotOptimize(line.view().data());
  return nullptr;
}

// Touchpad frames need no world; each scene keeps its own filter for the whole count.
template <touchmute::bench::TouchpadScene Scene>
touchmute::Event* touchpadFrame(touchmute::bench::BenchWorld&) {
  // Built on the first call, which falls in the warm-up, so neither the construction nor its own
  // pass over the recording is counted; later calls pay only for the check that it exists.
  static touchmute::bench::TouchpadFrames frames(Scene);
  benchmark::DoNotOptimize(frames.step());
  return nullptr;
}

}  // namespace

// The one function callgrind counts. C linkage and no inter-procedural changes keep its name
// exactly this, with no specialised clone beside it.
extern "C" __attribute__((noinline, noipa)) void touchmute_bench_counted_batch(
    touchmute::bench::DecisionStep step, touchmute::bench::BenchWorld* world, std::uint64_t count) {
  // The loop and the call through the pointer cost the same for the empty step, which is why
  // taking its total away leaves the step's own work.
  for (std::uint64_t i = 0; i < count; ++i) benchmark::DoNotOptimize(step(*world));
}

namespace touchmute::bench {

namespace {

struct Counted {
  DecisionStep step = nullptr;
  bool freezeCursor = false;
};

// The names written out here repeat those the timed benchmarks register; renaming one there alone
// makes the lookup end in nullopt and the run in exit code 2.
std::optional<Counted> countedByName(std::string_view name) {
  if (name == emptyStepName) return Counted{&emptyStep, false};
  if (name == "BM_StatMissingPath") return Counted{&statMissingPath, false};
  if (name == "BM_FormatTraceLine") return Counted{&formatTraceLine, false};
  using touchmute::bench::TouchpadScene;
  if (name == "BM_TouchpadFrameOutsideWindow") {
    return Counted{&touchpadFrame<TouchpadScene::outsideWindow>, false};
  }
  if (name == "BM_TouchpadFrameHiddenInWindow") {
    return Counted{&touchpadFrame<TouchpadScene::hiddenInWindow>, false};
  }
  if (name == "BM_TouchpadFramePalmsInWindow") {
    return Counted{&touchpadFrame<TouchpadScene::palmsInWindow>, false};
  }
  if (name == "BM_TouchpadFrameWholeScroll") {
    return Counted{&touchpadFrame<TouchpadScene::wholeScroll>, false};
  }
  for (const Decision& decision : decisions) {
    if (decision.name == name) return Counted{decision.step, decision.freezeCursor};
  }
  return std::nullopt;
}

}  // namespace

int countInstructions(std::string_view decisionName, std::uint64_t iterations) {
  const std::optional<Counted> counted = countedByName(decisionName);
  if (!counted) {
    std::fprintf(stderr, "unknown decision: %.*s\n", static_cast<int>(decisionName.size()),
                 decisionName.data());
    return 2;
  }
  yardstickPath = "/tmp/touchmute-bench-missing-" + std::to_string(::getpid());
  BenchWorld world(counted->freezeCursor);
  // The same warm-up as the timed runs, outside the counted function.
  for (std::uint64_t i = 0; i < 2 * followUpBatch; ++i) counted->step(world);
  world.runQueued();
  for (std::uint64_t done = 0; done < iterations;) {
    // An iteration count of 2,500 runs as batches of 1,024, 1,024 and 452; 0 runs none.
    const std::uint64_t batch = std::min(followUpBatch, iterations - done);
    touchmute_bench_counted_batch(counted->step, &world, batch);
    world.runQueued();  // not counted: the follow-ups run after the callback has answered
    done += batch;
  }
  if (const std::string problem = world.problem(); !problem.empty()) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    return 2;
  }
  return 0;
}

}  // namespace touchmute::bench
