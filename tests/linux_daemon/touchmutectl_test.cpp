// touchmutectl as a user runs it: its commands, its exit statuses, and its deadlines on a
// daemon that does not answer.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/linux/ctl/control_client.h"
#include "platform/linux/daemon/control_protocol.h"
#include "tests/linux_daemon/daemon_harness.h"
#include "tests/linux_daemon/live_control.h"

namespace touchmute::daemon::testing {
namespace {

constexpr std::int64_t t0 = 1'000'000'000;

TEST(Touchmutectl, WorksAgainstADaemonOnAReplayAndExitsAsDocumented) {
  DaemonHarness h(t0);
  h.host.add(synapticsPad("/dev/input/event5", "button-rpress", t0 + 1'000'000), false);
  h.host.add(typingKeyboard("/dev/input/event3", "AT Translated Set 2 keyboard", {t0 + 900'000}),
             false);
  h.start();
  h.runUntil(t0 + 2'000'000);
  LiveControl control(h);
  ASSERT_TRUE(control.listening());
  const std::string socket = "--socket " + control.path() + " ";

  struct Run {
    std::string arguments;
    int status;
    const char* output;
  };
  const std::vector<Run> runs{
      {socket + "status", 0, "touchpad: SynPS/2 Synaptics TouchPad (/dev/input/event5, filtered)"},
      {socket + "status --json", 0, "\"windowMs\":500"},
      {socket + "window 1.5s", 0, ""},
      {socket + "freeze off", 0, ""},
      {socket + "off", 0, ""},
      {socket + "status", 0, "enabled: no\nwindow: 1.5 s (closed now)\nfreeze cursor: off\n"},
      {socket + "window 1.6s", 2, "window takes one of"},
      {socket + "freeze maybe", 2, "freeze takes on or off"},
      {"", 2, "usage: touchmutectl"},
      {"--socket " + h.directory.path() + "/nothing status", 1,
       "touchmutectl: touchmuted is not running\n"},
  };
  for (const Run& run : runs) {
    std::string output;
    int status = -1;
    control.serve([&] { status = runCtl(run.arguments, output); });
    EXPECT_EQ(status, run.status) << run.arguments << "\n" << output;
    EXPECT_NE(output.find(run.output), std::string::npos) << run.arguments << "\n" << output;
  }
  EXPECT_EQ(h.daemon->settings(), (touchpad::TouchpadSettings{false, 1500, true, false}));
}

TEST(Touchmutectl, ARefusalIsAnErrorNotBadUsage) {
  DaemonHarness h(t0);
  h.start();
  // Every place taken, root's too.
  ControlLimits limits;
  limits.maxClients = 0;
  limits.rootClients = 0;
  LiveControl control(h, limits);
  ASSERT_TRUE(control.listening());
  const std::string socket = "--socket " + control.path() + " ";
  const std::string marker = h.directory.path() + "/ran";
  struct Run {
    std::string arguments;
    const char* output;
  };
  const std::vector<Run> runs{
      {socket + "status", "touchmutectl: too many clients\n"},
      {socket + "on", "touchmutectl: too many clients\n"},
      {socket + "status --json", "{\"error\":\"too many clients\"}\n"},
      {socket + "monitor", "touchmutectl: too many clients\n"},
      {socket + "hold -- touch " + marker, "touchmutectl: too many clients\n"},
  };
  for (const Run& run : runs) {
    std::string output;
    int status = -1;
    control.serve([&] { status = runCtl(run.arguments, output); });
    EXPECT_EQ(status, 1) << run.arguments << "\n" << output;
    EXPECT_EQ(output, run.output) << run.arguments;
  }
  EXPECT_NE(::access(marker.c_str(), F_OK), 0) << "a hold refused runs nothing";
}

// Stand-ins for a daemon that does not answer; the deadline is a millisecond here, five
// seconds in touchmutectl.
TEST(Touchmutectl, GivesUpOnADaemonThatDoesNotAnswer) {
  TemporaryDirectory directory;
  const std::string path = directory.path() + "/control";
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  // A backlog of none: the kernel queues one connection, which is never accepted.
  ASSERT_EQ(::listen(listener, 0), 0);
  const auto ask = [&](std::string& error) {
    return askDaemon(
        path, "status", [](std::string_view) { return false; }, error, 1000);
  };
  std::string error;
  EXPECT_EQ(ask(error), ControlReach::failed);
  EXPECT_EQ(error, noAnswer) << "connected, never answered";
  // That connection is still queued, so the queue is full: the connect itself waits.
  error.clear();
  EXPECT_EQ(ask(error), ControlReach::failed);
  EXPECT_EQ(error, noAnswer);

  // Accepted and closed with no word: not an answer either.
  ::close(::accept(listener, nullptr, nullptr));
  std::thread closer([&] { ::close(::accept(listener, nullptr, nullptr)); });
  EXPECT_EQ(ask(error), ControlReach::failed);
  closer.join();
  EXPECT_EQ(error, "touchmuted closed the connection without an answer");
  ::close(listener);
}

}  // namespace
}  // namespace touchmute::daemon::testing
