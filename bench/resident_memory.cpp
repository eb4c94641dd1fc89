#include "bench/resident_memory.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "diag/debug_log.h"
#include "guard/guard.h"
#include "platform/sim/desktop.h"
#include "platform/sim/input_names.h"
#include "tests/unit/sim_temp_dir.h"

namespace touchmute::bench {

using sim::testing::TempDir;

namespace {

constexpr std::uint64_t ms = 1'000'000;
constexpr std::uint64_t firstMark = 1'000;

std::uint64_t residentBytes() {
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return 0;
  unsigned long long totalPages = 0;
  unsigned long long residentPages = 0;
  const int read = std::fscanf(statm, "%llu %llu", &totalPages, &residentPages);
  std::fclose(statm);
  if (read != 2) return 0;
  return residentPages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

// What the user saw, counted by verdict instead of kept.
struct Verdicts {
  std::uint64_t passed = 0;
  std::uint64_t dropped = 0;
  std::uint64_t seized = 0;

  void count(std::string_view line) {
    if (line.ends_with("-> passed")) ++passed;
    if (line.ends_with("-> dropped")) ++dropped;
    if (line.ends_with("-> seized")) ++seized;
  }
};

// One round of typing and pointing with the defaults (500 ms window, freeze on): 23 events.
// The mouse works during the freeze (the seized trackpad would reach nothing); every move that
// passes is undone by another, so the cursor stays in the middle of the screen.
std::uint64_t playRound(sim::SimDesktop& desktop) {
  using sim::Button;
  using sim::GestureKind;
  sim::SimKeyboard& keyboard = desktop.keyboard();
  sim::SimPointer& trackpad = desktop.trackpad();
  sim::SimPointer& mouse = desktop.mouse();

  keyboard.key();                          // 2: the window opens, the freeze begins
  mouse.down(Button::left);                // 1: swallowed
  mouse.drag(Button::left, 2.0, 1.0);      // 1: its drag, dropped
  mouse.up(Button::left);                  // 1: its release, dropped
  mouse.move(-2.0, -1.0);                  // 1: held, the cursor warped back, follow-up queued
  mouse.scroll(-3.0);                      // 1: swallowed
  trackpad.move(3.0, 3.0);                 // 1: seized
  trackpad.gesture(GestureKind::magnify);  // 1: seized
  desktop.wait(100 * ms);
  keyboard.key(event_flag::shift);                  // 2: the freeze is pushed back
  mouse.click(Button::right, event_flag::command);  // 2: passes, a modifier is held
  desktop.wait(700 * ms);                           // the window closes, the freeze thaws
  trackpad.move(-3.0, -3.0);                        // 1: passes
  trackpad.click(Button::left);                     // 2: passes
  trackpad.scroll(2.0);                             // 1: passes
  trackpad.gesture(GestureKind::swipe);             // 1: passes
  keyboard.key(event_flag::command);                // 2: a shortcut, no window
  trackpad.down(Button::left);                      // 3: a drag that passes
  trackpad.drag(Button::left, 3.0, 3.0);
  trackpad.up(Button::left);
  desktop.wait(50 * ms);
  return 23;
}

}  // namespace

int measureResidentMemory(std::uint64_t lastMark) {
  TempDir dir;
  sim::SimDesktop::Options options;
  options.virtualTime = true;
  options.trusted = true;
  options.inputMonitoring = sim::InputMonitoring::granted;
  options.configDir = dir.file("config");
  sim::SimDesktop desktop(std::move(options));
  Verdicts verdicts;
  desktop.setOutputReceiver([&verdicts](std::string_view line) { verdicts.count(line); });

  const Platform platform = desktop.platform();
  Guard guard(GuardServices{platform.events, platform.loop, platform.uptime, platform.defaults,
                            platform.hid, platform.trust});
  SharedGuardStandIn standIn(guard);
  const std::string flagPath = dir.file("touchmute-debug");
  const std::string logPath = dir.file("touchmute-debug.log");
  debugLines = 0;
  useDebugLog(
      DebugLogSetup{platform.logFiles, platform.wallClock, flagPath.c_str(), logPath.c_str()});
  if (!guard.install()) {
    std::fprintf(stderr, "the event tap could not be installed\n");
    return 2;
  }
  desktop.runDue();

  std::uint64_t events = 0;
  while (events < firstMark) events += playRound(desktop);
  const std::uint64_t firstEvents = events;
  const std::uint64_t firstResident = residentBytes();
  while (events < lastMark) events += playRound(desktop);
  const std::uint64_t lastResident = residentBytes();

  std::printf(
      "{\"events_first\": %llu, \"resident_first_bytes\": %llu, \"events_last\": %llu, "
      "\"resident_last_bytes\": %llu, \"clicks_blocked\": %lld, \"moves_held\": %lld, "
      "\"passed\": %llu, \"dropped\": %llu, \"seized\": %llu, \"queued_left\": %zu}\n",
      static_cast<unsigned long long>(firstEvents), static_cast<unsigned long long>(firstResident),
      static_cast<unsigned long long>(events), static_cast<unsigned long long>(lastResident),
      static_cast<long long>(guard.blockedCount()), static_cast<long long>(guard.movesFrozen()),
      static_cast<unsigned long long>(verdicts.passed),
      static_cast<unsigned long long>(verdicts.dropped),
      static_cast<unsigned long long>(verdicts.seized), desktop.loop().pendingCount());
  useDebugLog(DebugLogSetup{});
  return 0;
}

}  // namespace touchmute::bench
