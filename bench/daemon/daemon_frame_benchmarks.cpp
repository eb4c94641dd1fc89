// The daemon's cost per touchpad frame, timed beside one stat() of a missing path: an epoll
// wake-up on the pad's descriptor, the read, the keys and the frame through the filter, the
// timer re-armed and one write of the clone's frame to a pipe (uinput's place). The frames are
// the recorded two-finger scroll of a real clickpad, played over and over, outside the typing
// window and with keys typed throughout. Writing the frame into the pad's pipe is the kernel's
// part: BM_PipeFrameRoundTrip times it alone, to be taken off.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "bench/allocation_counter.h"
#include "bench/daemon/pipe_devices.h"
#include "platform/linux/daemon/daemon.h"
#include "platform/linux/daemon/event_loop.h"
#include "platform/linux/daemon/monotonic_clock.h"
#include "platform/linux/recording_file.h"
#include "touchpad/input_codes.h"

namespace touchmute::daemon::bench {
namespace {

using touchmute::bench::AllocationCount;
using touchmute::bench::allocationsSoFar;
using touchpad::InputEvent;
namespace tp = touchpad;

struct Scroll {
  tp::DeviceDescription description;
  std::vector<std::vector<InputEvent>> frames;
  std::int64_t lengthUs = 0;
};

const Scroll& scroll() {
  static const Scroll loaded = [] {
    const std::string base =
        std::string(TOUCHMUTE_RECORDINGS_DIR) + "/touchpads/SynPS2 Synaptics TouchPad";
    const linux_input::TouchpadRecording pad =
        linux_input::readTouchpad(base + ".two-finger-vert-scroll.events", base + ".desc");
    Scroll s{pad.description, {}, 0};
    std::vector<InputEvent> frame;
    for (const InputEvent& e : pad.recording.events) {
      frame.push_back(e);
      if (e.type == tp::ev::syn && e.code == tp::syn::report) {
        s.frames.push_back(frame);
        frame.clear();
      }
    }
    // A pause after the last frame, so the contacts of one pass end before the next begins.
    s.lengthUs = pad.recording.events.back().timeUs - pad.recording.events.front().timeUs + 500'000;
    return s;
  }();
  return loaded;
}

void reportAllocations(benchmark::State& state, const AllocationCount& made) {
  state.counters["allocs_per_op"] =
      benchmark::Counter(static_cast<double>(made.allocations), benchmark::Counter::kAvgIterations);
}

// typing: a key typed every `typeEvery` frames, so the window never closes; 0 for none.
void BM_DaemonFrame(benchmark::State& state) {
  const int typeEvery = static_cast<int>(state.range(0));
  const Scroll& s = scroll();
  tp::DeviceDescription keyboard;
  keyboard.name = "AT Translated Set 2 keyboard";
  PipeDeviceHost host(s.description, keyboard);
  EventLoop loop;
  MonotonicClock clock;
  SettingsFile settings("/nonexistent/touchmute/settings.json");
  const Log log([](Log::Level, std::string_view) {}, false);
  Daemon daemon(loop, host, clock, settings, log, "");
  if (!daemon.start()) {
    state.SkipWithError("the daemon did not start");
    return;
  }
  // The pad is grabbed once udev (here the pipe host) reported the clone and libinput had
  // time to open it.
  for (int waited = 0; !daemon.padGrabbed() && waited < 40; ++waited) loop.runOnce(50);
  if (!daemon.padGrabbed()) {
    state.SkipWithError("the pad was not grabbed");
    return;
  }

  const std::int64_t shift = clock.nowUs() - s.frames.front().front().timeUs;
  std::vector<InputEvent> frame;
  std::size_t next = 0;
  std::int64_t pass = 0;
  std::uint64_t count = 0;
  const AllocationCount before = allocationsSoFar();
  for (auto _ : state) {
    frame = s.frames[next];
    for (InputEvent& e : frame) e.timeUs += shift + pass * s.lengthUs;
    if (typeEvery > 0 && count % static_cast<std::uint64_t>(typeEvery) == 0) {
      const std::int64_t t = frame.back().timeUs - 1000;
      const InputEvent key[] = {{t, tp::ev::key, tp::key::a, 1},
                                {t, tp::ev::syn, tp::syn::report, 0},
                                {t, tp::ev::key, tp::key::a, 0},
                                {t, tp::ev::syn, tp::syn::report, 0}};
      host.keyboard.send(key);
    }
    host.pad.send(frame);
    loop.runOnce(-1);
    if (++next == s.frames.size()) {
      next = 0;
      ++pass;
    }
    if (++count % 128 == 0) host.clone.drain();
  }
  reportAllocations(state, allocationsSoFar() - before);
  state.SetLabel(typeEvery > 0 ? "a two-finger scroll frame, keys typed throughout"
                               : "a two-finger scroll frame, no key");
  if (daemon.counters().framesIn < count) state.SkipWithError("frames were lost");
}

void BM_PipeFrameRoundTrip(benchmark::State& state) {
  const Scroll& s = scroll();
  Pipe pipe;
  std::size_t next = 0;
  char buffer[4096];
  for (auto _ : state) {
    pipe.send(s.frames[next]);
    benchmark::DoNotOptimize(::read(pipe.readEnd(), buffer, sizeof buffer));
    if (++next == s.frames.size()) next = 0;
  }
  state.SetLabel("the kernel's part: one frame written into a pipe and read back");
}

void BM_StatMissingPath(benchmark::State& state) {
  const std::string path = "/tmp/touchmute-bench-missing-" + std::to_string(::getpid());
  struct stat info {};
  for (auto _ : state) {
    benchmark::DoNotOptimize(::stat(path.c_str(), &info));
    benchmark::ClobberMemory();
  }
  state.SetLabel("one stat() of a missing path: the yardstick");
}

BENCHMARK(BM_StatMissingPath);
BENCHMARK(BM_PipeFrameRoundTrip);
BENCHMARK(BM_DaemonFrame)->Arg(0)->Arg(5);

}  // namespace
}  // namespace touchmute::daemon::bench

BENCHMARK_MAIN();
