// The daemon feeds the filter exactly as touchmute-replay does: the same recordings and keys,
// through the daemon's loop in virtual time, give the clone the replay's stream event for event.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/evemu_writer.h"
#include "platform/linux/replay/replay.h"
#include "platform/linux/replay/replay_options.h"
#include "tests/linux_daemon/daemon_harness.h"

namespace touchmute::daemon::testing {
namespace {

// One configuration written twice: settings go to the daemon as requests, replayFlags to the
// replay as options. The two must say the same, as "set enabled off" and "--off" do, or the
// streams differ for a reason that is not the daemon's.
struct ReplayCase {
  const char* recording;
  std::vector<double> typedAt;        // seconds after the pad's first event
  std::vector<std::string> settings;  // requests sent before the pad's first event
  std::vector<std::string> replayFlags;
};

// Both sides end as one evemu text, so a single string comparison covers the order, time and value
// of every event.
std::string evemuLines(const std::vector<touchpad::InputEvent>& events) {
  std::string text;
  for (const touchpad::InputEvent& e : events) linux_input::appendEvemuEvent(text, e);
  return text;
}

TEST(DaemonReplay, TheCloneGetsWhatTheReplayWrites) {
  const std::vector<ReplayCase> cases{
      {"button-rpress", {}, {}, {}},
      {"button-rpress", {-0.1}, {}, {}},
      {"button-rpress", {-0.1}, {"set blockCursor off"}, {"--freeze", "off"}},
      {"two-finger-vert-scroll", {0.05}, {"set windowMs 2000"}, {"--window", "2000"}},
      {"leftmove", {0.2, 0.4}, {"set enabled off"}, {"--off"}},
      {"", {1.0, 3.5, 7.25, 12.0, 20.0, 33.3}, {}, {}},
      {"",
       {2.0, 9.0, 15.0},
       {"set windowMs 10000", "set blockScroll off"},
       {"--window", "10000", "--block-scroll", "off"}},
  };
  for (const ReplayCase& c : cases) {
    SCOPED_TRACE(std::string(c.recording) + " typed " + std::to_string(c.typedAt.size()));
    const std::string base = std::string(recordings) + "/touchpads/SynPS2 Synaptics TouchPad";
    // Appended piece by piece: GCC 12 at -O3 reads `"." + string` as an overlapping copy.
    std::string events = base;
    // An empty name stands for the recording without a suffix: base.events, where "leftmove" gives
    // base.leftmove.events.
    if (*c.recording) {
      events += '.';
      events += c.recording;
    }
    events += ".events";
    const FakeDeviceSpec pad = synapticsPad("/dev/input/event5", c.recording, 0);
    // Typed times count from the pad's first event, so -0.1 becomes start - 100,000 us and 0.05
    // becomes start + 50,000 us.
    const std::int64_t start = pad.events.front().timeUs;
    std::vector<std::int64_t> keyTimes;
    for (const double t : c.typedAt) keyTimes.push_back(start + static_cast<std::int64_t>(t * 1e6));

    // The clock starts a second early, which leaves room for the requests and for a key typed
    // before the pad's first event.
    DaemonHarness h(start - 1'000'000);
    h.host.add(pad, false);
    h.host.add(typingKeyboard("/dev/input/event3", "AT Translated Set 2 keyboard", keyTimes),
               false);
    h.start();
    // The exact answer is asked for, since a change that holds but could not be saved also has ok
    // true, with more fields beside it.
    for (const std::string& request : c.settings)
      ASSERT_EQ(h.daemon->handle(request, asRoot).text, "{\"ok\":true}");
    h.runUntil(pad.events.back().timeUs);
    h.daemon->stop();

    std::vector<std::string> args{"--touchpad", events, "--touchpad-desc", base + ".desc"};
    // to_string writes six decimals, so -0.1 is passed as -0.100000, in steps of a microsecond
    // like keyTimes.
    for (const double t : c.typedAt) args.insert(args.end(), {"--type", std::to_string(t)});
    args.insert(args.end(), c.replayFlags.begin(), c.replayFlags.end());
    const linux_input::ReplayRun replay =
        linux_input::runReplay(linux_input::parseReplayOptions(args));
    // Read after the stop, so whatever the clone is sent by then is compared too.
    EXPECT_EQ(evemuLines(h.host.cloneOutput), replay.output);
    const touchpad::FilterCounters counters = h.daemon->counters();
    EXPECT_EQ(counters.framesIn, replay.counters.framesIn);
    EXPECT_EQ(counters.pressesSwallowed, replay.counters.pressesSwallowed);
    EXPECT_EQ(counters.contactsHidden, replay.counters.contactsHidden);
  }
}

}  // namespace
}  // namespace touchmute::daemon::testing
