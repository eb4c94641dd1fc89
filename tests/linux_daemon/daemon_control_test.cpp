// The control: requests and their answers, the socket for real (its permissions, clients that
// misbehave, monitors), and touchmutectl as a user runs it, with its exit statuses.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/linux/ctl/control_client.h"
#include "platform/linux/daemon/control_protocol.h"
#include "platform/linux/daemon/control_server.h"
#include "tests/linux_daemon/daemon_harness.h"

namespace touchmute::daemon::testing {
namespace {

constexpr std::int64_t t0 = 1'000'000'000;

TEST(ControlRequests, AnswerStatusSettingsAndErrors) {
  DaemonHarness h(t0);
  h.host.add(synapticsPad("/dev/input/event5", "button-rpress", t0 + 1'000'000), false);
  h.host.add(typingKeyboard("/dev/input/event3", "AT Translated Set 2 keyboard", {t0 + 900'000}),
             false);
  h.start();
  h.runUntil(t0 + 950'000);
  const nlohmann::json status = nlohmann::json::parse(h.daemon->handle("status").text);
  EXPECT_EQ(status["enabled"], true);
  EXPECT_EQ(status["windowMs"], 500);
  EXPECT_EQ(status["windowOpen"], true);
  EXPECT_EQ(status["touchpad"]["name"], "SynPS/2 Synaptics TouchPad");
  EXPECT_EQ(status["touchpad"]["grabbed"], true);
  EXPECT_EQ(status["keyboards"], nlohmann::json::array({"AT Translated Set 2 keyboard"}));
  h.runUntil(t0 + 1'500'000);
  const nlohmann::json later = nlohmann::json::parse(h.daemon->handle("status").text);
  EXPECT_EQ(later["windowOpen"], false);
  EXPECT_GT(later["counters"]["framesIn"].get<int>(), 0);
  EXPECT_EQ(later["counters"]["pressesSeen"], 1);
  // The click came 100 ms after the key: swallowed, and the monitor says so.
  EXPECT_EQ(later["counters"]["pressesSwallowed"], 1);
  EXPECT_NE(
      std::find_if(h.monitorLines.begin(), h.monitorLines.end(),
                   [](const std::string& line) { return line.ends_with(" click swallowed"); }),
      h.monitorLines.end());

  const std::vector<std::pair<const char*, const char*>> refused{
      {"set windowMs 600", "windowMs takes one of"},
      {"set windowMs", "unknown request"},
      {"set enabled yes", "enabled takes on or off"},
      {"set theme dark", "unknown setting theme"},
      {"reboot", "unknown request"},
      {"", "unknown request"},
  };
  for (const auto& [request, error] : refused) {
    const ControlAnswer answer = h.daemon->handle(request);
    EXPECT_NE(answer.text.find(error), std::string::npos) << request << ": " << answer.text;
    EXPECT_FALSE(answer.subscribe);
  }
  EXPECT_EQ(h.daemon->settings(), touchpad::TouchpadSettings{});
  EXPECT_TRUE(h.daemon->handle("monitor").subscribe);
}

TEST(ControlArguments, EachCommandAndEachMistake) {
  struct Case {
    std::vector<std::string_view> args;
    const char* request;  // nullptr: refused
    const char* error;
  };
  const std::vector<Case> cases{
      {{"status"}, "status", ""},
      {{"status", "--json"}, "status", ""},
      {{"on"}, "set enabled on", ""},
      {{"off"}, "set enabled off", ""},
      {{"window", "2s"}, "set windowMs 2000", ""},
      {{"window", "750ms"}, "set windowMs 750", ""},
      {{"freeze", "off"}, "set blockCursor off", ""},
      {{"block-scroll", "on"}, "set blockScroll on", ""},
      {{"monitor"}, "monitor", ""},
      {{"--socket", "/tmp/x", "status"}, "status", ""},
      {{}, nullptr, "no command given"},
      {{"window"}, nullptr, "usage: touchmutectl window LENGTH"},
      {{"window", "2"}, nullptr, "window takes one of"},
      {{"window", "2s", "now"}, nullptr, "usage: touchmutectl window LENGTH"},
      {{"freeze", "yes"}, nullptr, "freeze takes on or off, not \"yes\""},
      {{"block-scroll"}, nullptr, "usage: touchmutectl block-scroll on|off"},
      {{"status", "--yaml"}, nullptr, "usage: touchmutectl status [--json]"},
      {{"on", "now"}, nullptr, "usage: touchmutectl on"},
      {{"--socket"}, nullptr, "--socket needs a path"},
      {{"restart"}, nullptr, "unknown command \"restart\""},
  };
  for (const Case& c : cases) {
    std::string error;
    const std::optional<CtlCommand> command = parseCtlArguments(c.args, error);
    if (c.request == nullptr) {
      EXPECT_FALSE(command.has_value()) << c.error;
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
    } else {
      ASSERT_TRUE(command.has_value()) << c.request << ": " << error;
      EXPECT_EQ(command->request, c.request);
    }
  }
}

TEST(ControlStatusText, SaysWhatAPersonNeeds) {
  DaemonHarness h(t0);
  h.host.add(synapticsPad("/dev/input/event5", "leftmove", t0 + 1'000'000), false);
  h.start();
  h.runUntil(t0 + PadLifecycle::cloneSettleUs + 1);
  const std::optional<std::string> text = formatStatus(h.daemon->handle("status").text);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text,
            "enabled: yes\n"
            "window: 500 ms (closed now)\n"
            "freeze cursor: on\n"
            "block scroll: on\n"
            "touchpad: SynPS/2 Synaptics TouchPad (/dev/input/event5, filtered)\n"
            "keyboards: none\n"
            "frames in=0 out=0; contacts seen=0 hidden=0 palmed=0; presses seen=0 swallowed=0\n");
  EXPECT_FALSE(formatStatus("{\"error\":\"x\"}").has_value());
  EXPECT_FALSE(formatStatus("{\"enabled\":true}").has_value());
}

// A daemon on the virtual devices whose control socket is real, served on this thread while
// clients run on others.
class LiveControl {
 public:
  explicit LiveControl(DaemonHarness& h)
      : h_(h), server_(h.loop, [&h](std::string_view line) { return h.daemon->handle(line); }) {
    path_ = h.directory.path() + "/control";
    std::string error;
    listening_ = server_.listen(path_, error);
    h.daemon->setMonitor([this](std::string_view line) { server_.broadcast(line); });
  }
  bool listening() const { return listening_; }
  const std::string& path() const { return path_; }
  ControlServer& server() { return server_; }

  // Runs `client` on a thread while the loop serves it here, in short waits.
  template <typename Client>
  void serve(Client client) {
    std::atomic<bool> done = false;
    std::thread thread([&] {
      client();
      done = true;
    });
    while (!done) h_.loop.runOnce(10);
    thread.join();
  }

 private:
  DaemonHarness& h_;
  ControlServer server_;
  std::string path_;
  bool listening_ = false;
};

int connectTo(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

TEST(ControlSocket, IsOpenToTheGroupOnlyAndAnswersOverTheWire) {
  DaemonHarness h(t0);
  h.start();
  LiveControl control(h);
  ASSERT_TRUE(control.listening());
  struct stat info {};
  ASSERT_EQ(::stat(control.path().c_str(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0660u);

  std::vector<std::string> lines;
  ControlReach reach{};
  control.serve([&] {
    std::string error;
    reach = askDaemon(
        control.path(), "set windowMs 5000",
        [&](std::string_view line) {
          lines.emplace_back(line);
          return true;
        },
        error);
  });
  EXPECT_EQ(reach, ControlReach::ok);
  EXPECT_EQ(lines, std::vector<std::string>{"{\"ok\":true}"});
  EXPECT_EQ(h.daemon->settings().windowMs, 5000);

  // A stale socket from a daemon that died is replaced, not refused.
  {
    ControlServer again(h.loop, [](std::string_view) { return ControlAnswer{"x", false}; });
    std::string error;
    EXPECT_TRUE(again.listen(control.path() + "2", error)) << error;
  }
  ControlServer third(h.loop, [](std::string_view) { return ControlAnswer{"x", false}; });
  std::string error;
  EXPECT_TRUE(third.listen(control.path(), error)) << error;
}

TEST(ControlSocket, MonitorsGetOneLinePerDecisionAndClientsThatMisbehaveAreDropped) {
  DaemonHarness h(t0);
  h.host.add(synapticsPad("/dev/input/event5", "button-rpress", t0 + 1'000'000), false);
  h.start();
  LiveControl control(h);
  ASSERT_TRUE(control.listening());

  const int monitor = connectTo(control.path());
  ASSERT_GE(monitor, 0);
  ASSERT_EQ(::send(monitor, "monitor\n", 8, 0), 8);
  // A request longer than any real one, with no newline.
  const int babbler = connectTo(control.path());
  const std::string noise(1000, 'x');
  ASSERT_EQ(::send(babbler, noise.data(), noise.size(), 0), static_cast<ssize_t>(noise.size()));
  // A client that connects and says nothing stays harmless.
  const int silent = connectTo(control.path());
  h.runReady();
  EXPECT_EQ(control.server().monitors(), 1u);
  char answer[256] = {};
  ASSERT_GT(::recv(babbler, answer, sizeof answer - 1, 0), 0);
  EXPECT_STREQ(answer, "{\"error\":\"request too long\"}\n");
  EXPECT_LE(::recv(babbler, answer, sizeof answer, 0), 0) << "then closed";

  h.daemon->handle("set blockScroll off");
  h.runReady();
  char lines[512] = {};
  const ssize_t got = ::recv(monitor, lines, sizeof lines - 1, 0);
  ASSERT_GT(got, 0);
  EXPECT_NE(std::string(lines).find("monitoring SynPS/2 Synaptics TouchPad\n"), std::string::npos);
  EXPECT_NE(
      std::string(lines).find("settings: on, window 500 ms, freeze cursor on, block scroll off"),
      std::string::npos);

  // A monitor that goes away is forgotten.
  ::close(monitor);
  h.runReady();
  EXPECT_EQ(control.server().monitors(), 0u);
  ::close(babbler);
  ::close(silent);
}

int runCtl(const std::string& arguments, std::string& output) {
  const std::string command = std::string(TOUCHMUTECTL_PATH) + " " + arguments + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  char buffer[1024];
  output.clear();
  while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  const int status = ::pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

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

}  // namespace
}  // namespace touchmute::daemon::testing
