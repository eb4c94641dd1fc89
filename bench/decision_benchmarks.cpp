// The cost of each decision of `Guard::handle`, timed beside one stat() of a missing path, the
// yardstick every decision is compared with. Each benchmark also reports how many heap
// allocations (and bytes) one operation makes and how often it asks for the debug flag file.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>

#include <benchmark/benchmark.h>

#include "bench/allocation_counter.h"
#include "bench/bench_registration.h"
#include "bench/decisions.h"
#include "bench/trace_line.h"

namespace touchmute::bench {

namespace {

// What one stretch of a benchmark did besides taking time.
struct Tally {
  AllocationCount allocations;
  std::uint64_t flagChecks = 0;

  Tally operator-(const Tally& earlier) const {
    return {allocations - earlier.allocations, flagChecks - earlier.flagChecks};
  }
  Tally& operator+=(const Tally& more) {
    allocations.allocations += more.allocations.allocations;
    allocations.bytes += more.allocations.bytes;
    flagChecks += more.flagChecks;
    return *this;
  }
};

Tally tallyNow(const BenchWorld& world) {
  return {allocationsSoFar(), world.flagChecks()};
}

void reportTally(benchmark::State& state, const Tally& tally) {
  constexpr auto perIteration = benchmark::Counter::kAvgIterations;
  state.counters["allocs_per_op"] =
      benchmark::Counter(static_cast<double>(tally.allocations.allocations), perIteration);
  state.counters["alloc_bytes_per_op"] =
      benchmark::Counter(static_cast<double>(tally.allocations.bytes), perIteration);
  state.counters["flag_checks_per_op"] =
      benchmark::Counter(static_cast<double>(tally.flagChecks), perIteration);
}

// What a paused stretch did is no operation's doing.
void runQueuedUntimed(benchmark::State& state, BenchWorld& world, Tally& untimed) {
  state.PauseTiming();
  const Tally before = tallyNow(world);
  world.runQueued();
  untimed += tallyNow(world) - before;
  state.ResumeTiming();
}

template <std::size_t Index>
void timeDecision(benchmark::State& state) {
  constexpr const Decision& decision = decisions[Index];
  BenchWorld world(decision.freezeCursor);
  // Warm up: the event pool, the run loop's slots and heaps reach the size they keep.
  for (std::uint64_t i = 0; i < 2 * followUpBatch; ++i) {
    decision.step(world);
    if ((i + 1) % followUpBatch == 0) world.runQueued();
  }
  world.runQueued();
  if (const std::string problem = world.problem(); !problem.empty()) {
    state.SkipWithError(problem.c_str());
    return;
  }
  if ((decision.step(world) == nullptr) != decision.expectDropped) {
    state.SkipWithError("the decision does not answer as expected");
    return;
  }
  world.runQueued();

  Tally untimed;
  std::uint64_t sinceRun = 0;
  const Tally before = tallyNow(world);
  for (auto _ : state) {
    benchmark::DoNotOptimize(decision.step(world));
    if (++sinceRun == followUpBatch) {
      sinceRun = 0;
      runQueuedUntimed(state, world, untimed);
    }
  }
  const Tally made = tallyNow(world) - before - untimed;
  world.runQueued();

  if (const std::string problem = world.problem(); !problem.empty()) {
    state.SkipWithError(problem.c_str());
    return;
  }
  reportTally(state, made);
  state.SetLabel(std::string(decision.measures));
}

void BM_StatMissingPath(benchmark::State& state) {
  const std::string path = "/tmp/touchmute-bench-missing-" + std::to_string(::getpid());
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) {
    state.SkipWithError("the yardstick's path exists");
    return;
  }
  const AllocationCount before = allocationsSoFar();
  for (auto _ : state) {
    benchmark::DoNotOptimize(::stat(path.c_str(), &info));
    benchmark::ClobberMemory();
  }
  reportTally(state, Tally{allocationsSoFar() - before, 0});
  state.SetLabel("one stat() of a missing path: the yardstick");
}

// Part of every traced decision: its line is built before the log looks for the flag file.
void BM_FormatTraceLine(benchmark::State& state) {
  const AllocationCount before = allocationsSoFar();
  for (auto _ : state) {
    LineBuffer line;
    formatMoveTraceLine(line, prebuiltMoveAt);
    benchmark::DoNotOptimize(line.view().data());
    benchmark::ClobberMemory();
  }
  reportTally(state, Tally{allocationsSoFar() - before, 0});
  state.SetLabel("part of a traced move: its trace line formatted, flag not checked");
}

template <std::size_t... Index>
void registerDecisions(std::index_sequence<Index...>) {
  (benchmark::RegisterBenchmark(std::string(decisions[Index].name).c_str(), &timeDecision<Index>),
   ...);
}

}  // namespace

void registerBenchmarks() {
  benchmark::RegisterBenchmark("BM_StatMissingPath", &BM_StatMissingPath);
  registerDecisions(std::make_index_sequence<std::size(decisions)>());
  benchmark::RegisterBenchmark("BM_FormatTraceLine", &BM_FormatTraceLine);
  registerTouchpadBenchmarks();
}

}  // namespace touchmute::bench
