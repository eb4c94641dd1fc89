// What the daemon tells those who are not root. It reads every keyboard, and the times of keys
// identify a person and can tell what they type: a member of the control group, polling the
// status as fast as it likes and holding a monitor, must learn nothing that changes with each
// key. And device names, chosen by whoever made the device, reach every line only printable.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/linux/daemon/control_answers.h"
#include "tests/linux_daemon/daemon_harness.h"

namespace touchmute::daemon::testing {
namespace {

constexpr std::int64_t t0 = 1'000'000'000;
// Keys at a slow pace and in a burst, each of which opens the window as it goes down.
const std::vector<std::int64_t> keyTimes{t0 + 100'000,   t0 + 730'000,   t0 + 1'205'000,
                                         t0 + 1'260'000, t0 + 1'330'000, t0 + 2'400'000};

TEST(ControlPrivacy, AMemberPollingTheStatusLearnsNothingOfTheKeys) {
  struct Case {
    const char* what;
    bool pad;
  };
  for (const Case& c : {Case{"with the pad filtered", true}, Case{"with no touchpad", false}}) {
    DaemonHarness h(t0 - 1'000'000);
    // The pad's only touch comes long after: what changes here, only the keys change.
    if (c.pad) h.host.add(synapticsPad("/dev/input/event5", "leftmove", t0 + 60'000'000), false);
    h.host.add(typingKeyboard("/dev/input/event3", "AT Translated Set 2 keyboard", keyTimes),
               false);
    h.start();
    h.runUntil(t0);
    // Made as sharp as a member can make it.
    h.daemon->handle("set windowMs 250", asMember);
    std::set<std::string> member;
    std::set<std::string> root;
    for (std::int64_t t = t0; t <= t0 + 3'000'000; t += 1'000) {
      h.runUntil(t);
      member.insert(h.daemon->handle("status", asMember).text);
      root.insert(h.daemon->handle("status", asRoot).text);
    }
    EXPECT_EQ(member.size(), 1u) << c.what << "\n" << *member.begin() << "\n" << *member.rbegin();
    EXPECT_FALSE(nlohmann::json::parse(*member.begin()).contains("windowOpen")) << c.what;
    // Root is told, so the keys did reach the daemon: the window opened and closed again.
    EXPECT_EQ(root.size(), 2u) << c.what;
    EXPECT_EQ(h.daemon->counters().pressesSeen, 0u) << c.what;
  }
}

TEST(ControlPrivacy, MonitorsHearOfDecisionsMergedAtWholeSecondsWithoutTimes) {
  // Before the daemon, which tells its monitors of its stop.
  std::vector<std::pair<std::int64_t, std::string>> heard;
  DaemonHarness h(t0);
  // Two swallowed clicks within one second, then one later: each key 100 ms before a click.
  FakeDeviceSpec pad = synapticsPad("/dev/input/event5", "button-rpress", t0 + 1'100'000);
  for (const std::int64_t at : {t0 + 1'700'000, t0 + 3'250'000}) {
    const FakeDeviceSpec again = synapticsPad("/dev/input/event5", "button-rpress", at);
    pad.events.insert(pad.events.end(), again.events.begin(), again.events.end());
  }
  h.host.add(pad, false);
  h.host.add(typingKeyboard("/dev/input/event3", "AT Translated Set 2 keyboard",
                            {t0 + 1'000'000, t0 + 1'600'000, t0 + 3'150'000}),
             false);
  h.start();
  h.daemon->setMonitor([&](std::string_view line) { heard.emplace_back(h.clock.nowUs(), line); });
  h.runUntil(t0 + 6'000'000);
  std::vector<std::pair<std::int64_t, std::string>> decisions;
  for (const auto& [at, line] : heard)
    if (line.find("swallowed") != std::string::npos) decisions.emplace_back(at, line);
  ASSERT_FALSE(decisions.empty());
  for (const auto& [at, line] : decisions) {
    // Told a microsecond after the whole second, so the frame due then is decided first.
    EXPECT_EQ((at - 1) % decisionReportUs, 0) << at << " " << line;
    EXPECT_EQ(line.find('.'), std::string::npos) << "no time of its own: " << line;
  }
  std::int64_t swallowed = 0;
  for (std::size_t i = 0; i < decisions.size(); ++i) {
    if (i > 0) {
      EXPECT_GE(decisions[i].first - decisions[i - 1].first, decisionReportUs);
    }
    swallowed += std::stoll(decisions[i].second);
  }
  EXPECT_EQ(static_cast<std::uint64_t>(swallowed), h.daemon->counters().pressesSwallowed);
}

bool printable(const std::string& line) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    const auto byte = static_cast<unsigned char>(line[i]);
    if (byte < 0x20 || byte == 0x7f) return false;
    if (byte == 0xc2 && i + 1 < line.size() && static_cast<unsigned char>(line[i + 1]) < 0xa0)
      return false;
    if (byte == 0xe2 && line.compare(i, 3, "\xe2\x80\xae") == 0) return false;
  }
  return true;
}

TEST(DeviceNames, ANameThatWouldForgeLinesIsShownPrintableEverywhereAndKeptForTheClone) {
  const std::string padName = "Pad\n<0>touchmuted: forged\xc2\x9b\x33\x31m\xe2\x80\xae";
  const std::string keyboardName = "Keys\x1b]0;owned\x07\n<2>also forged\xff";
  DaemonHarness h(t0);
  FakeDeviceSpec pad = synapticsPad("/dev/input/event5", "button-rpress", t0 + 1'000'000);
  pad.info.name = padName;
  pad.description.name = padName;
  h.host.add(pad, false);
  h.host.add(typingKeyboard("/dev/input/event3", keyboardName, {t0 + 900'000}), false);
  // The pad is chosen by its kernel name, byte for byte.
  h.start(padName);
  h.runUntil(t0 + 3'000'000);
  ASSERT_TRUE(h.daemon->padGrabbed());
  ASSERT_TRUE(h.host.cloneDescription.has_value());
  EXPECT_EQ(h.host.cloneDescription->name, padName) << "the clone keeps the pad's own name";

  // A name a member types as a choice is shown the same way, and breaks no one's status.
  h.daemon->handle("set leftOutKeyboard Pedal\xff\x1b[2J\xc2\x9b", asMember);
  std::vector<std::string> lines = h.logLines;
  lines.insert(lines.end(), h.monitorLines.begin(), h.monitorLines.end());
  lines.push_back(h.daemon->handle("monitor", asMember).text);
  const std::string status = h.daemon->handle("status", asMember).text;
  lines.push_back(status);
  const std::string devices = h.daemon->handle("devices", asMember).text;
  lines.push_back(devices);
  EXPECT_NE(devices.find("Pad<0>touchmuted: forged31m"), std::string::npos) << devices;
  for (const std::string& line : lines) EXPECT_TRUE(printable(line)) << line;
  const nlohmann::json json = nlohmann::json::parse(status);
  EXPECT_EQ(json["touchpad"]["name"], "Pad<0>touchmuted: forged31m");
  EXPECT_EQ(json["keyboards"][0], "Keys]0;owned<2>also forged\xef\xbf\xbd");
  EXPECT_EQ(json["leftOutKeyboard"], "Pedal\xef\xbf\xbd[2J");
  EXPECT_TRUE(h.logged("keyboard: Keys]0;owned<2>also forged"));
}

}  // namespace
}  // namespace touchmute::daemon::testing
