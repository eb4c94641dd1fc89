// The control: requests and their answers, the socket for real (its permissions, clients that
// misbehave, monitors), and touchmutectl as a user runs it, with its exit statuses.
#include <gtest/gtest.h>

#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/linux/ctl/control_client.h"
#include "platform/linux/ctl/monitor_stream.h"
#include "platform/linux/ctl/status_text.h"
#include "platform/linux/daemon/control_protocol.h"
#include "platform/linux/daemon/control_server.h"
#include "tests/linux_daemon/daemon_harness.h"
#include "tests/linux_daemon/live_control.h"

namespace touchmute::daemon::testing {
namespace {

// Virtual time in microseconds, so t0 + 900'000 is 0.9 s after the start.
constexpr std::int64_t t0 = 1'000'000'000;

// Follows one key and one click through the status: the key at 0.9 s opens a 500 ms window that
// lasts until 1.4 s, and the recorded click falls inside it. The refused requests come last, so
// that the settings can be compared with the defaults afterwards.
TEST(ControlRequests, AnswerStatusSettingsAndErrors) {
  DaemonHarness h(t0);
  h.host.add(synapticsPad("/dev/input/event5", "button-rpress", t0 + 1'000'000), false);
  h.host.add(typingKeyboard("/dev/input/event3", "AT Translated Set 2 keyboard", {t0 + 900'000}),
             false);
  h.start();
  // 50 ms after the key, so the window is still open.
  h.runUntil(t0 + 950'000);
  const nlohmann::json status = nlohmann::json::parse(h.daemon->handle("status", asRoot).text);
  EXPECT_EQ(status["enabled"], true);
  EXPECT_EQ(status["windowMs"], 500);
  EXPECT_EQ(status["windowOpen"], true);
  EXPECT_EQ(status["touchpad"]["name"], "SynPS/2 Synaptics TouchPad");
  EXPECT_EQ(status["touchpad"]["grabbed"], true);
  EXPECT_EQ(status["keyboards"], nlohmann::json::array({"AT Translated Set 2 keyboard"}));
  // 100 ms after the window's end at 1.4 s, and still before the whole second at which the monitor
  // line is due.
  h.runUntil(t0 + 1'500'000);
  const nlohmann::json later = nlohmann::json::parse(h.daemon->handle("status", asRoot).text);
  EXPECT_EQ(later["windowOpen"], false);
  EXPECT_GT(later["counters"]["framesIn"].get<int>(), 0);
  EXPECT_EQ(later["counters"]["pressesSeen"], 1);
  // The click came 100 ms after the key: swallowed, and the monitor says so at the next whole
  // second.
  EXPECT_EQ(later["counters"]["pressesSwallowed"], 1);
  // Counts lines equal to the whole text, so a summary with other numbers would not be taken for
  // this one.
  const auto told = [&] {
    return std::count(h.monitorLines.begin(), h.monitorLines.end(),
                      "1 click swallowed, 1 contact hidden");
  };
  EXPECT_EQ(told(), 0);
  // One microsecond past the whole second at t0 + 2 s, so the summary due then has been written,
  // and exactly once.
  h.runUntil(t0 + 2'000'001);
  EXPECT_EQ(told(), 1);

  // Each request with a part of the error it must get. 60 is refused because it lies below the
  // shortest window, 100 ms; a missing value makes the whole request unknown rather than the value
  // wrong.
  const std::vector<std::pair<const char*, const char*>> refused{
      {"set windowMs 60", "windowMs takes a length from 100 ms to 10 s"},
      {"set windowMs", "unknown request"},
      {"set enabled yes", "enabled takes on or off"},
      {"set theme dark", "unknown setting theme"},
      {"reboot", "unknown request"},
      {"", "unknown request"},
  };
  for (const auto& [request, error] : refused) {
    const ControlAnswer answer = h.daemon->handle(request, asRoot);
    EXPECT_NE(answer.text.find(error), std::string::npos) << request << ": " << answer.text;
    EXPECT_FALSE(answer.subscribe);
  }
  // None of the refused requests may have changed a setting on its way to the error.
  EXPECT_EQ(h.daemon->settings(), touchpad::TouchpadSettings{});
  // subscribe is what tells the server to keep the client for later lines; the refused requests
  // above must leave it false.
  EXPECT_TRUE(h.daemon->handle("monitor", asRoot).subscribe);
}

TEST(ControlStatusText, SaysWhatAPersonNeeds) {
  DaemonHarness h(t0);
  h.host.add(synapticsPad("/dev/input/event5", "leftmove", t0 + 1'000'000), false);
  h.start();
  // One microsecond past the time the clone is given to settle, so the pad is grabbed by now and
  // shows as filtered.
  h.runUntil(t0 + PadLifecycle::cloneSettleUs + 1);
  const std::optional<std::string> text = formatStatus(h.daemon->handle("status", asRoot).text);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text,
            "filtering: SynPS/2 Synaptics TouchPad is guarded while you type\n"
            "enabled: yes\n"
            "window: 500 ms (closed now)\n"
            "freeze cursor: on\n"
            "block scroll: on\n"
            "touchpad: SynPS/2 Synaptics TouchPad (/dev/input/event5, filtered)\n"
            "keyboards: none\n"
            "frames in=0 out=0; contacts seen=0 hidden=0 palmed=0; presses seen=0 swallowed=0\n");
  // Neither an error nor a status with fields missing may be shown half filled: both give an empty
  // optional.
  EXPECT_FALSE(formatStatus("{\"error\":\"x\"}").has_value());
  EXPECT_FALSE(formatStatus("{\"enabled\":true}").has_value());
}

TEST(ControlStatusText, ShowsThePadsOwnState) {
  // Builds a status with all the fields around the two that vary, because formatStatus rejects an
  // incomplete one, as the test above shows with enabled alone.
  const auto status = [](const nlohmann::json& pad, const nlohmann::json& keyboards) {
    nlohmann::json counters;
    for (const char* name : {"framesIn", "framesOut", "contactsSeen", "contactsHidden",
                             "contactsPalmed", "pressesSeen", "pressesSwallowed"})
      counters[name] = 0;
    return nlohmann::json{{"enabled", true},        {"windowMs", 500},     {"windowOpen", false},
                          {"blockScroll", true},    {"blockCursor", true}, {"touchpad", pad},
                          {"keyboards", keyboards}, {"counters", counters}}
        .dump();
  };
  struct Case {
    nlohmann::json pad;
    nlohmann::json keyboards;
    const char* shown;  // the touchpad and keyboards lines
  };
  const std::vector<Case> cases{
      // A daemon that says only whether it grabbed the pad.
      {{{"name", "Pad"}, {"devnode", "/dev/input/event5"}, {"grabbed", true}},
       nlohmann::json::array(),
       "touchpad: Pad (/dev/input/event5, filtered)\nkeyboards: none\n"},
      {{{"name", "Pad"}, {"devnode", "/dev/input/event5"}, {"grabbed", false}},
       nlohmann::json::array(),
       "touchpad: Pad (/dev/input/event5, waiting for the pad to be free)\nkeyboards: none\n"},
      // Its own words win.
      {{{"name", "Pad"},
        {"devnode", "/dev/input/event5"},
        {"grabbed", false},
        {"state", "cannot grab it: Device or resource busy; trying again in 4 s"}},
       nlohmann::json::array(),
       "touchpad: Pad (/dev/input/event5, cannot grab it: Device or resource busy; trying again "
       "in 4 s)\nkeyboards: none\n"},
  };
  for (const Case& c : cases) {
    const std::optional<std::string> text = formatStatus(status(c.pad, c.keyboards));
    ASSERT_TRUE(text.has_value()) << c.shown;
    // The expected lines are searched for together with the line before and the start of the line
    // after, so an extra line between them fails the test as well.
    EXPECT_NE(text->find(std::string("block scroll: on\n") + c.shown + "frames in=0"),
              std::string::npos)
        << *text;
  }
}

// Checks the socket file first, then sends a change through it and looks for the effect in the
// daemon itself, not only in the answer.
TEST(ControlSocket, IsOpenToTheGroupOnlyAndAnswersOverTheWire) {
  DaemonHarness h(t0);
  h.start();
  LiveControl control(h);
  ASSERT_TRUE(control.listening());
  struct stat info {};
  ASSERT_EQ(::stat(control.path().c_str(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  // The mask drops the file type bits from the mode. Connecting to a Unix socket needs write
  // permission on its file, so 0660 admits the owner and the group and keeps others out.
  EXPECT_EQ(info.st_mode & 0777, 0660u);

  std::vector<std::string> lines;
  ControlReach reach{};
  // askDaemon waits for its answer, which the daemon gives only while its loop runs, so the call
  // is handed to serve and not made directly.
  control.serve([&] {
    std::string error;
    reach = askDaemon(
        control.path(), "set windowMs 5000",
        [&](std::string_view line) {
          // Copied into a string, because lines is read after the callback's view may be gone.
          lines.emplace_back(line);
          return true;
        },
        error);
  });
  EXPECT_EQ(reach, ControlReach::ok);
  EXPECT_EQ(lines, std::vector<std::string>{"{\"ok\":true}"});
  EXPECT_EQ(h.daemon->settings().windowMs, 5000);
}

// A socket file left by a daemon that died: bound, and nobody listens on it.
void leaveStaleSocket(const std::string& path) {
  // Closing a bound Unix socket does not remove its file. A later bind on the path fails because
  // the file exists, while a connect is refused because nobody listens, and that is how a dead
  // daemon can be told from a live one.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  // ASSERT_EQ only returns from this helper, which must return void for it; the calling test goes
  // on.
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
}

// For servers that are tested on taking and leaving a path, where the answer's content does not
// matter.
ControlAnswer answerX(std::string_view, const Peer&) {
  return ControlAnswer::once("x");
}

TEST(ControlSocket, OneDaemonPerSocketAndAStaleOneIsReplaced) {
  DaemonHarness h(t0);
  h.start();
  LiveControl control(h);
  ASSERT_TRUE(control.listening());
  VirtualClock clock;
  // Asks as a new client each time and keeps only whether the daemon was reached; the answer
  // itself is dropped.
  const auto askStatus = [&] {
    ControlReach reach{};
    control.serve([&] {
      std::string error;
      reach = askDaemon(
          control.path(), "status", [](std::string_view) { return false; }, error);
    });
    return reach;
  };

  // A second daemon on the same path refuses, names the first, and leaves it reachable.
  {
    // The inner scope is part of the test: the first daemon is asked once while the refused server
    // exists and again after its destructor ran, which must not have removed a socket it never
    // owned.
    ControlServer second(h.loop, clock, answerX);
    std::string error;
    EXPECT_FALSE(second.listen(control.path(), error));
    // Both servers live in this process, so the pid of the running daemon is the test's own.
    EXPECT_EQ(error, "touchmuted is already running on " + control.path() + " (pid " +
                         std::to_string(::getpid()) + ")");
    EXPECT_EQ(askStatus(), ControlReach::ok);
  }
  EXPECT_EQ(askStatus(), ControlReach::ok);

  // A dead daemon's socket is taken over.
  const std::string stale = control.path() + "-stale";
  leaveStaleSocket(stale);
  {
    // Destroyed at the end of the scope, so that the check after it can see the socket file gone.
    ControlServer next(h.loop, clock, answerX);
    std::string error;
    EXPECT_TRUE(next.listen(stale, error)) << error;
  }
  // It removes its own socket at the end, and only its own: here a later daemon made the path
  // anew after ours was deleted under it.
  EXPECT_NE(::access(stale.c_str(), F_OK), 0);
  const std::string moved = control.path() + "-moved";
  // Held by pointer so that it can be destroyed while the later server on the same path lives on.
  auto first = std::make_unique<ControlServer>(h.loop, clock, answerX);
  std::string error;
  ASSERT_TRUE(first->listen(moved, error)) << error;
  ::unlink(moved.c_str());
  VirtualClock laterClock;
  ControlServer later(h.loop, laterClock, answerX);
  // The path is free again after the unlink, so this makes a new file under the old name, while
  // first still listens on the deleted one.
  ASSERT_TRUE(later.listen(moved, error)) << error;
  // Removing by name alone would delete the later server's file here and leave it running but
  // unreachable.
  first.reset();
  EXPECT_EQ(::access(moved.c_str(), F_OK), 0);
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
  // Without a newline the request never ends, so the server has to give up on its length and not
  // wait for the rest.
  const std::string noise(1000, 'x');
  ASSERT_EQ(::send(babbler, noise.data(), noise.size(), 0), static_cast<ssize_t>(noise.size()));
  // A client that connects and says nothing stays harmless.
  const int silent = connectTo(control.path());
  h.runReady();
  EXPECT_EQ(control.server().monitors(), 1u);
  // Zeroed and filled to one byte less than its size, so the answer stays a terminated string.
  char answer[256] = {};
  ASSERT_GT(::recv(babbler, answer, sizeof answer - 1, 0), 0);
  EXPECT_STREQ(answer, "{\"error\":\"request too long\"}\n");
  // 0 is an orderly end; an error is accepted too, since closing a Unix socket with unread data
  // resets the other side.
  EXPECT_LE(::recv(babbler, answer, sizeof answer, 0), 0) << "then closed";

  // Made on the daemon directly and not by a client, so the line the monitor gets comes from the
  // decision and not from an answer to its own request.
  h.daemon->handle("set blockScroll off", asRoot);
  h.runReady();
  char lines[512] = {};
  // One read takes everything queued so far: the greeting from the subscription and the line about
  // the settings.
  const ssize_t got = ::recv(monitor, lines, sizeof lines - 1, 0);
  ASSERT_GT(got, 0);
  EXPECT_NE(std::string(lines).find("monitoring SynPS/2 Synaptics TouchPad\n"), std::string::npos);
  EXPECT_NE(
      std::string(lines).find("settings: on, window 500 ms, freeze cursor on, block scroll off"),
      std::string::npos);

  // A monitor that goes away is forgotten.
  ::close(monitor);
  // The server learns of the close only when its loop runs.
  h.runReady();
  EXPECT_EQ(control.server().monitors(), 0u);
  ::close(babbler);
  ::close(silent);
}

TEST(ControlSocket, ARequestThatThrowsCostsOnlyItsOwnAnswer) {
  DaemonHarness h(t0);
  VirtualClock clock;
  // A server with its own answer function, which can throw on demand; the daemon of the harness is
  // not started.
  ControlServer server(h.loop, clock, [](std::string_view line, const Peer&) {
    if (line == "boom") throw std::runtime_error("it broke");
    return ControlAnswer::once("fine");
  });
  std::string error;
  const std::string path = h.directory.path() + "/control";
  ASSERT_TRUE(server.listen(path, error)) << error;
  // The throwing request comes first, so the second one shows that the server still accepts and
  // answers after it.
  for (const auto& [request, answer] :
       {std::pair{"boom\n", "{\"error\":\"request failed: it broke\"}\n"},
        std::pair{"again\n", "fine\n"}}) {
    const int client = connectTo(path);
    ASSERT_EQ(::send(client, request, std::strlen(request), 0),
              static_cast<ssize_t>(std::strlen(request)));
    h.runReady();
    bool closed = false;
    // closed reports that the server hung up after the answer, as it does for a request answered
    // once.
    EXPECT_EQ(receivedNow(client, &closed), answer);
    EXPECT_TRUE(closed);
    ::close(client);
  }
}

TEST(ControlSocket, ClientsBeyondTheCapAreClosedAtOnce) {
  DaemonHarness h(t0);
  h.start();
  // The tests run as root, whose places are all of everyone's and its own.
  ControlLimits limits;
  // Root may use 12 + 4 = 16 places, so the loop below fills them all and the next client is one
  // too many.
  limits.maxClients = 12;
  limits.rootClients = 4;
  LiveControl control(h, limits);
  ASSERT_TRUE(control.listening());
  std::vector<int> kept;
  // One at a time: a connect beyond the listener's backlog would wait for an accept.
  for (int i = 0; i < 16; ++i) {
    kept.push_back(connectTo(control.path()));
    h.runReady();
  }
  EXPECT_EQ(control.server().clients(), 16u);

  const int extra = connectTo(control.path());
  h.runReady();
  bool closed = false;
  EXPECT_EQ(receivedNow(extra, &closed), "{\"error\":\"too many clients\"}\n");
  EXPECT_TRUE(closed);
  // The refused client got its error without ever taking a place.
  EXPECT_EQ(control.server().clients(), 16u);
  ::close(extra);

  // One leaves: the next is served.
  ::close(kept.back());
  // Dropped from the list, since the descriptor's number may be given to the next socket and the
  // loop at the end would close it twice.
  kept.pop_back();
  const int next = connectTo(control.path());
  ASSERT_EQ(::send(next, "status\n", 7, 0), 7);
  // The departure and the new client are both waiting when this starts, with no run of the loop
  // between them; the freed place must still go to the new one.
  h.runReady();
  EXPECT_NE(receivedNow(next).find("\"enabled\":true"), std::string::npos);
  ::close(next);
  for (const int fd : kept) ::close(fd);
}

TEST(ControlSocket, AClientWithoutARequestIsClosedInTimeWhileMonitorsStay) {
  DaemonHarness h(t0);
  h.start();
  LiveControl control(h);
  ASSERT_TRUE(control.listening());
  VirtualClock& clock = control.clock();
  // Nothing owes a request: no timer, so an idle daemon never wakes for it.
  EXPECT_FALSE(clock.deadline().has_value());
  const int monitor = connectTo(control.path());
  ASSERT_EQ(::send(monitor, "monitor\n", 8, 0), 8);
  h.runReady();
  // The monitor has made its request, so it owes nothing and arms no timer.
  EXPECT_FALSE(clock.deadline().has_value());

  const std::int64_t connected = clock.nowUs();
  const int silent = connectTo(control.path());
  const int slow = connectTo(control.path());
  // Part of a request with no newline counts as none and does not extend the time: both clients
  // are due 5 s after they connected.
  ASSERT_EQ(::send(slow, "sta", 3, 0), 3);
  h.runReady();
  EXPECT_EQ(clock.deadline(), connected + 5'000'000);

  // One microsecond early, nobody is dropped: the monitor, the silent client and the slow one make
  // three.
  clock.setNow(connected + 4'999'999);
  h.runReady();
  EXPECT_EQ(control.server().clients(), 3u);
  clock.setNow(connected + 5'000'000);
  h.runReady();
  for (const int fd : {silent, slow}) {
    bool closed = false;
    EXPECT_EQ(receivedNow(fd, &closed), "{\"error\":\"no request in time\"}\n");
    EXPECT_TRUE(closed);
    ::close(fd);
  }
  EXPECT_EQ(control.server().clients(), 1u);
  EXPECT_EQ(control.server().monitors(), 1u);
  EXPECT_FALSE(clock.deadline().has_value()) << "only a monitor is left";

  // An hour after the connect, far beyond the 5 s limit that the monitor no longer falls under.
  clock.setNow(connected + 3'600'000'000);
  h.runReady();
  EXPECT_EQ(control.server().monitors(), 1u);
  ::close(monitor);
}

TEST(ControlSocket, RunningOutOfDescriptorsPausesAcceptingInsteadOfSpinning) {
  DaemonHarness h(t0);
  h.start();
  LiveControl control(h);
  ASSERT_TRUE(control.listening());
  const int first = connectTo(control.path());
  h.runReady();
  ASSERT_EQ(control.server().clients(), 1u);

  // Every descriptor below a lowered limit taken; the next client's socket is made before.
  const int second = ::socket(AF_UNIX, SOCK_STREAM, 0);
  // Exists only to be duplicated until no descriptor is left.
  const int spare = ::eventfd(0, 0);
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
  rlimit lowered = before;
  // Only the soft limit goes down, so it can be raised again afterwards, and at most 512
  // descriptors need filling.
  lowered.rlim_cur = std::min<rlim_t>(before.rlim_cur, 512);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
  std::vector<int> taken;
  for (int fd; (fd = ::dup(spare)) >= 0;) taken.push_back(fd);
  // Saved at once, before another call can overwrite errno; EMFILE shows that the loop ended on
  // the limit and not on some other failure.
  const int exhausted = errno;
  const auto giveBack = [&] {
    for (const int fd : taken) ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &before);
  };
  ASSERT_EQ(exhausted, EMFILE);

  // The socket exists already, so connecting needs no new descriptor; the connection waits in the
  // backlog for an accept.
  ASSERT_TRUE(connectSocket(second, control.path()));
  EXPECT_EQ(h.loop.runOnce(0), 1);  // the listener: accept4 fails
  EXPECT_FALSE(control.server().accepting());
  // A listener still watched would be ready on each turn and keep the loop spinning, as the
  // waiting client cannot be accepted.
  EXPECT_EQ(h.loop.runOnce(0), 0) << "the listener, still readable, is not watched";
  // With no client leaving, it tries again a second later, and pauses again.
  EXPECT_EQ(control.clock().deadline(), control.clock().nowUs() + 1'000'000);
  // The retry fails as well, because all the descriptors are still taken.
  control.clock().setNow(control.clock().nowUs() + 1'000'000);
  h.runReady();
  EXPECT_FALSE(control.server().accepting());
  EXPECT_EQ(h.loop.runOnce(0), 0);

  // A client that leaves frees a descriptor: the waiting one is taken and served.
  ::close(first);
  // Client and server share this process, so the close frees a descriptor at once, and the server
  // resumes on seeing the client leave, without waiting for its timer.
  h.runReady();
  EXPECT_TRUE(control.server().accepting());
  // The first client is gone and the waiting one has its place.
  EXPECT_EQ(control.server().clients(), 1u);
  giveBack();
  ASSERT_EQ(::send(second, "status\n", 7, 0), 7);
  h.runReady();
  EXPECT_NE(receivedNow(second).find("\"enabled\":true"), std::string::npos);
  ::close(second);
  ::close(spare);
}

TEST(ControlRequests, BytesThatAreNotUtf8GetAnAnswerAndTheDaemonKeepsAnswering) {
  DaemonHarness h(t0);
  h.host.add(synapticsPad("/dev/input/event5", "leftmove", t0 + 1'000'000), false);
  // usbhid cuts a name at 128 bytes, here inside the euro sign's three.
  h.host.add(typingKeyboard("/dev/input/event3", "Clavier \xe2\x82", {}), false);
  h.start();
  // U+FFFD in UTF-8. The two bytes left of the cut character become one replacement, not two.
  const std::string replaced = "Clavier \xef\xbf\xbd";
  // The parse is a check of its own: the JSON library throws on text that is not valid UTF-8.
  const nlohmann::json status = nlohmann::json::parse(h.daemon->handle("status", asRoot).text);
  EXPECT_EQ(status["keyboards"], nlohmann::json::array({replaced}));
  const nlohmann::json refused =
      nlohmann::json::parse(h.daemon->handle("set \xff on", asRoot).text);
  EXPECT_EQ(refused["error"], "unknown setting \xef\xbf\xbd");

  // The same over the socket, and through touchmutectl.
  LiveControl control(h);
  ASSERT_TRUE(control.listening());
  std::vector<std::string> lines;
  control.serve([&] {
    std::string error;
    askDaemon(
        control.path(), "set \xff on",
        [&](std::string_view line) {
          lines.emplace_back(line);
          return false;
        },
        error);
  });
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("\"error\":\"unknown setting"), std::string::npos) << lines[0];
  std::string output;
  // No program can exit with -1, so a run that never happened is not taken for a result.
  int exit = -1;
  // The pad is not grabbed yet: status says so in its exit status too.
  control.serve([&] { exit = runCtl("--socket " + control.path() + " status --json", output); });
  EXPECT_EQ(exit, 3) << output;
  EXPECT_NE(output.find("\"keyboards\":[\"" + replaced + "\"]"), std::string::npos) << output;
  control.serve([&] { exit = runCtl("--socket " + control.path() + " status", output); });
  EXPECT_EQ(exit, 3) << output;
  // The text form passes the same replaced name on, on a line of its own below the heading.
  EXPECT_NE(output.find("keyboards:\n  " + replaced + "\n"), std::string::npos) << output;
}

}  // namespace
}  // namespace touchmute::daemon::testing
