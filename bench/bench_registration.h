// The timed benchmarks, registered with Google Benchmark by the program's entry.
#pragma once

namespace touchmute::bench {

void registerBenchmarks();
// The Linux touchpad filter's frames, registered by registerBenchmarks.
void registerTouchpadBenchmarks();

}  // namespace touchmute::bench
