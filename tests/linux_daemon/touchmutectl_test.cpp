// touchmutectl as a user runs it: its commands, its exit statuses, and its deadlines on a
// daemon that does not answer.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/linux/ctl/control_client.h"
#include "platform/linux/ctl/ctl_arguments.h"
#include "platform/linux/ctl/monitor_stream.h"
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
    std::string output;
  };
  const std::vector<Run> runs{
      {socket + "status", 0, "touchpad: SynPS/2 Synaptics TouchPad (/dev/input/event5, filtered)"},
      {socket + "status --json", 0, "\"windowMs\":500"},
      {socket + "window 1.5s", 0, ""},
      {socket + "freeze off", 0, ""},
      {socket + "window", 0, "1.5 s\n"},
      {socket + "freeze", 0, "off\n"},
      {socket + "off", 0, ""},
      // Off: nothing is filtered, and the exit status says so.
      {socket + "status", 3,
       "not filtering: TouchMute is off; turn it on with `touchmutectl on`\nenabled: no\n"
       "window: 1.5 s (closed now)\nfreeze cursor: off\n"},
      {socket + "toggle", 0, "TouchMute is on\n"},
      {socket + "toggle", 0, "TouchMute is off\n"},
      {socket + "window 10.5s", 2, "window takes a length from 100 ms to 10 s"},
      {socket + "freeze maybe", 2, "freeze takes on or off"},
      {"", 2, "touchmutectl: no command given; try \"touchmutectl --help\"\n"},
      {"--version", 0, std::string("touchmutectl ") + TOUCHMUTE_VERSION + "\n"},
      {"status --help", 0, "usage: touchmutectl [--socket PATH] status [--json]\n"},
      {"--socket " + h.directory.path() + "/nothing status", 4,
       "touchmutectl: touchmuted is not running (nothing answers on " + h.directory.path() +
           "/nothing); start it: sudo systemctl enable --now touchmute.service\n"},
      {"--socket=" + h.directory.path() + "/nothing status --json", 4,
       "{\"error\":\"touchmuted is not running (nothing answers on "},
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

// touchmutectl as the users it serves run it: a plain uid in the socket's group, and one outside
// it, each told what it may do. Needs root to take on other ids.
TEST(Touchmutectl, AsAPlainUserInTheGroupAndOneOutsideIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as other users";
  DaemonHarness h(t0);
  h.start();
  LiveControl control(h);
  ASSERT_TRUE(control.listening());
  constexpr int group = 4243;
  ASSERT_EQ(::chown(control.path().c_str(), 0, group), 0);
  ASSERT_EQ(::chmod(h.directory.path().c_str(), 0755), 0);
  const std::string socket = " --socket " + control.path();
  const std::string member = "setpriv --reuid=4242 --regid=4242 --groups=4243 ";
  const std::string stranger = "setpriv --reuid=4242 --regid=4242 --clear-groups ";
  const auto run = [&](const std::string& as, const std::string& arguments, std::string& output) {
    int status = -1;
    control.serve([&] { status = runCtl(arguments + socket, output, as); });
    return status;
  };
  std::string output;
  // No touchpad here: the member is told so, in words and in the exit status.
  EXPECT_EQ(run(member, "status", output), 3) << output;
  EXPECT_EQ(output.find("not filtering: no touchpad found; see `touchmutectl doctor`\n"), 0u)
      << output;
  EXPECT_EQ(run(member, "window 750ms", output), 0) << output;
  EXPECT_EQ(h.daemon->settings().windowMs, 750);

  EXPECT_EQ(run(stranger, "status", output), 5) << output;
  EXPECT_NE(output.find("touchmutectl: permission denied on " + control.path() +
                        ": the control socket is open to the group touchmute; join it: sudo "
                        "usermod -aG touchmute \"$USER\", then log out and in again\n"),
            std::string::npos)
      << output;
  EXPECT_EQ(run(stranger, "status --json", output), 5) << output;
  EXPECT_NE(output.find("{\"error\":\"permission denied on "), std::string::npos) << output;
  EXPECT_EQ(run(stranger, "window 2s", output), 5) << output;
  EXPECT_EQ(h.daemon->settings().windowMs, 750);
}

// A monitor whose daemon goes away says so and ends; with --follow it waits and goes on.
TEST(Touchmutectl, MonitorSaysWhenTheDaemonGoesAndFollowsItBack) {
  TemporaryDirectory directory;
  const std::string path = directory.path() + "/control";
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 4), 0);
  // Each connection: the greeting and one decision, then the daemon goes.
  const auto greetAndGo = [&](int times) {
    for (int i = 0; i < times; ++i) {
      const int client = ::accept(listener, nullptr, nullptr);
      char request[64];
      (void)::recv(client, request, sizeof request, 0);
      const std::string lines = "monitoring Pad " + std::to_string(i) + "\nclick swallowed\n";
      (void)::send(client, lines.data(), lines.size(), MSG_NOSIGNAL);
      ::close(client);
    }
  };

  std::string output;
  std::thread once([&] { greetAndGo(1); });
  EXPECT_EQ(runCtl("--socket " + path + " monitor", output), 1);
  once.join();
  EXPECT_NE(output.find(" monitoring Pad 0\n"), std::string::npos) << output;
  EXPECT_NE(output.find(" click swallowed\ntouchmutectl: touchmuted went away\n"),
            std::string::npos)
      << output;

  // --follow --json: the daemon comes back, goes again, and the client waits for it each time
  // (the waits are counted here, not slept).
  std::thread twice([&] { greetAndGo(2); });
  CtlCommand follow;
  follow.socketPath = path;
  follow.follow = true;
  follow.json = true;
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* out = ::open_memstream(&text, &size);
  int waits = 0;
  ::testing::internal::CaptureStderr();
  // Two greetings, then the daemon is gone for good: the third wait ends the stream.
  EXPECT_EQ(streamMonitor(follow, out, [&] { return ++waits < 2 || (twice.join(), false); }), 1);
  const std::string told = ::testing::internal::GetCapturedStderr();
  ::close(listener);
  std::fclose(out);
  output.assign(text, size);
  std::free(text);
  EXPECT_EQ(waits, 2);
  EXPECT_EQ(told,
            "touchmutectl: touchmuted went away; waiting for it to come back\n"
            "touchmutectl: touchmuted went away; waiting for it to come back\n");
  // One object a line, each with the same time form.
  std::size_t objects = 0;
  for (std::size_t at = 0, end = 0; at < output.size(); at = end + 1) {
    end = output.find('\n', at);
    const nlohmann::json line = nlohmann::json::parse(output.substr(at, end - at));
    EXPECT_EQ(line["time"].get<std::string>().size(),
              std::string("2027-01-03T22:30:01+0000").size());
    EXPECT_TRUE(line["line"].is_string());
    ++objects;
  }
  EXPECT_EQ(objects, 4u) << output;
  EXPECT_NE(output.find("\"line\":\"monitoring Pad 1\""), std::string::npos) << output;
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
      {socket + "status", "touchmutectl: touchmuted refused: too many clients; try again"},
      {socket + "on", "touchmutectl: too many clients\n"},
      {socket + "status --json", "{\"error\":\"touchmuted refused: too many clients\""},
      {socket + "monitor", "touchmutectl: touchmuted refused: too many clients\n"},
      {socket + "hold -- touch " + marker, "touchmutectl: touchmuted refused: too many clients\n"},
  };
  for (const Run& run : runs) {
    std::string output;
    int status = -1;
    control.serve([&] { status = runCtl(run.arguments, output); });
    EXPECT_EQ(status, 1) << run.arguments << "\n" << output;
    EXPECT_NE(output.find(run.output), std::string::npos) << run.arguments << "\n" << output;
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
