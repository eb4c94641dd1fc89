// The daemon's resident memory over an hour of input: the long recorded session of a real
// clickpad, played again and again until its event time has covered an hour, with bursts of
// typing on a keyboard, through the daemon's whole path (epoll, filter, clone writes). Time
// is the events' own, so the hour passes in seconds. Prints one JSON object: resident memory
// after the first minute and after the hour.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/daemon/pipe_devices.h"
#include "platform/linux/daemon/daemon.h"
#include "platform/linux/daemon/event_loop.h"
#include "platform/linux/daemon/monotonic_clock.h"
#include "platform/linux/recording_file.h"
#include "touchpad/input_codes.h"

namespace {

using namespace touchmute;
using touchpad::InputEvent;
namespace tp = touchpad;

std::uint64_t residentBytes() {
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return 0;
  unsigned long long total = 0, resident = 0;
  const int read = std::fscanf(statm, "%llu %llu", &total, &resident);
  std::fclose(statm);
  return read == 2 ? resident * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE)) : 0;
}

}  // namespace

int main() {
  const std::string base =
      std::string(TOUCHMUTE_RECORDINGS_DIR) + "/touchpads/SynPS2 Synaptics TouchPad";
  const linux_input::TouchpadRecording pad =
      linux_input::readTouchpad(base + ".events", base + ".desc");
  std::vector<std::vector<InputEvent>> frames;
  std::vector<InputEvent> frame;
  for (const InputEvent& e : pad.recording.events) {
    frame.push_back(e);
    if (e.type == tp::ev::syn && e.code == tp::syn::report) {
      frames.push_back(frame);
      frame.clear();
    }
  }
  const std::int64_t first = pad.recording.events.front().timeUs;
  const std::int64_t length = pad.recording.events.back().timeUs - first + 1'000'000;

  tp::DeviceDescription keyboard;
  keyboard.name = "AT Translated Set 2 keyboard";
  daemon::bench::PipeDeviceHost host(pad.description, keyboard);
  daemon::EventLoop loop;
  daemon::MonotonicClock clock;
  daemon::SettingsFile settings("/nonexistent/touchmute/settings.json");
  const daemon::Log log([](daemon::Log::Level, std::string_view) {}, false);
  daemon::Daemon d(loop, host, clock, settings, log, "");
  if (!d.start()) return 1;
  while (loop.runOnce(0) > 0) {
  }

  constexpr std::int64_t minute = 60'000'000, hour = 60 * minute;
  const std::int64_t shift0 = clock.nowUs() - first;
  std::uint64_t afterMinute = 0, frameCount = 0;
  std::int64_t nextKey = 0;
  for (std::int64_t pass = 0;; ++pass) {
    const std::int64_t shift = shift0 + pass * length;
    bool done = false;
    for (const std::vector<InputEvent>& recorded : frames) {
      frame = recorded;
      for (InputEvent& e : frame) e.timeUs += shift;
      const std::int64_t t = frame.back().timeUs - shift0 - first;  // since the start
      // Typing in bursts: a key every 150 ms for 5 s, then 10 s without.
      if (t >= nextKey) {
        const InputEvent key[] = {{frame.back().timeUs - 1000, tp::ev::key, tp::key::a, 1},
                                  {frame.back().timeUs - 1000, tp::ev::syn, tp::syn::report, 0},
                                  {frame.back().timeUs - 500, tp::ev::key, tp::key::a, 0},
                                  {frame.back().timeUs - 500, tp::ev::syn, tp::syn::report, 0}};
        host.keyboard.send(key);
        nextKey = (t % 15'000'000) < 5'000'000 ? t + 150'000 : t - t % 15'000'000 + 15'000'000;
      }
      host.pad.send(frame);
      loop.runOnce(-1);
      if (++frameCount % 128 == 0) host.clone.drain();
      if (afterMinute == 0 && t >= minute) afterMinute = residentBytes();
      if (t >= hour) {
        done = true;
        break;
      }
    }
    if (done) break;
  }
  host.clone.drain();
  const std::uint64_t afterHour = residentBytes();
  const tp::FilterCounters c = d.counters();
  std::printf(
      "{\"frames\": %llu, \"contactsHidden\": %llu, \"pressesSwallowed\": %llu, "
      "\"residentAfterMinuteBytes\": %llu, \"residentAfterHourBytes\": %llu}\n",
      static_cast<unsigned long long>(c.framesIn),
      static_cast<unsigned long long>(c.contactsHidden),
      static_cast<unsigned long long>(c.pressesSwallowed),
      static_cast<unsigned long long>(afterMinute), static_cast<unsigned long long>(afterHour));
  d.stop();
  return 0;
}
