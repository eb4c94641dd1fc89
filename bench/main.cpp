// The benchmark program. With no mode word it is a Google Benchmark binary (every --benchmark_*
// flag works); two modes serve the runner script:
//   --count-instructions DECISION N   N operations of one decision, for callgrind
//   --resident-memory [EVENTS]        resident memory after 1,000 and 1,000,000 (EVENTS) events
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "bench/bench_registration.h"
#include "bench/instruction_count.h"
#include "bench/resident_memory.h"

int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  if (mode == "--count-instructions") {
    if (argc != 4) {
      std::fprintf(stderr, "usage: %s --count-instructions DECISION ITERATIONS\n", argv[0]);
      return 2;
    }
    const unsigned long long iterations = std::strtoull(argv[3], nullptr, 10);
    return touchmute::bench::countInstructions(argv[2], iterations);
  }
  if (mode == "--resident-memory") {
    if (argc > 3) {
      std::fprintf(stderr, "usage: %s --resident-memory [EVENTS]\n", argv[0]);
      return 2;
    }
    if (argc == 3)
      return touchmute::bench::measureResidentMemory(std::strtoull(argv[2], nullptr, 10));
    return touchmute::bench::measureResidentMemory();
  }

  touchmute::bench::registerBenchmarks();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
