// The Linux touchpad filter's cost per frame: one real frame of two fingers through it, outside
// and inside the typing window, beside the same yardstick as the guard's decisions, with the
// heap allocations one frame makes (there must be none).
#include <benchmark/benchmark.h>

#include "bench/allocation_counter.h"
#include "bench/bench_registration.h"
#include "bench/touchpad_frames.h"

namespace touchmute::bench {

namespace {

template <TouchpadScene Scene>
void timeTouchpadFrame(benchmark::State& state, const char* label) {
  TouchpadFrames frames(Scene);
  if (const std::string problem = frames.problem(); !problem.empty()) {
    state.SkipWithError(problem.c_str());
    return;
  }
  const AllocationCount before = allocationsSoFar();
  for (auto _ : state) benchmark::DoNotOptimize(frames.step());
  const AllocationCount made = allocationsSoFar() - before;
  if (const std::string problem = frames.problem(); !problem.empty()) {
    state.SkipWithError(problem.c_str());
    return;
  }
  constexpr auto perIteration = benchmark::Counter::kAvgIterations;
  state.counters["allocs_per_op"] =
      benchmark::Counter(static_cast<double>(made.allocations), perIteration);
  state.counters["alloc_bytes_per_op"] =
      benchmark::Counter(static_cast<double>(made.bytes), perIteration);
  state.SetLabel(label);
}

}  // namespace

void registerTouchpadBenchmarks() {
  benchmark::RegisterBenchmark("BM_TouchpadFrameOutsideWindow",
                               &timeTouchpadFrame<TouchpadScene::outsideWindow>,
                               "a frame of two moving fingers, no window: passed exactly");
  benchmark::RegisterBenchmark("BM_TouchpadFrameHiddenInWindow",
                               &timeTouchpadFrame<TouchpadScene::hiddenInWindow>,
                               "a frame of two fingers begun in the window: dropped");
  benchmark::RegisterBenchmark("BM_TouchpadFramePalmsInWindow",
                               &timeTouchpadFrame<TouchpadScene::palmsInWindow>,
                               "a frame of two palms, window open: passed");
  benchmark::RegisterBenchmark("BM_TouchpadFrameWholeScroll",
                               &timeTouchpadFrame<TouchpadScene::wholeScroll>,
                               "a frame of the scroll in turn, landing and lift too: passed");
}

}  // namespace touchmute::bench
