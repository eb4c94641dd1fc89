// The timed benchmarks, registered with Google Benchmark by the program's entry.
#pragma once

namespace touchmute::bench {

void registerBenchmarks();

}  // namespace touchmute::bench
