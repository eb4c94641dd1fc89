// Holds: the guard off while a client holds, the saved settings untouched, who holds told to
// root alone, and the hold gone with its connection; then touchmutectl hold as a user runs it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/linux_daemon/daemon_harness.h"
#include "tests/linux_daemon/live_control.h"

namespace touchmute::daemon::testing {
namespace {

// In microseconds, and the zero point for the offsets below: t0 + 900'000 is 0.9 s into a test.
constexpr std::int64_t t0 = 1'000'000'000;

// Asks the daemon directly, without a socket. The peer is a parameter because the answer depends
// on who asks. Text that is not JSON throws and so fails the test.
nlohmann::json status(DaemonHarness& h, const Peer& peer) {
  return nlohmann::json::parse(h.daemon->handle("status", peer).text);
}

TEST(DaemonHolds, AHoldLetsEveryClickThroughAndLeavesTheSavedSettingAlone) {
  // A click 100 ms after a key, which the guard swallows unless held.
  struct Case {
    const char* what;
    std::int64_t holdAt;  // before the grab, or while the pad is filtered
  };
  // Both holds begin before the key at t0 + 900'000, so the click falls under a hold in either
  // case. The first is taken without moving time past t0, the second 100 ms ahead of the key.
  for (const Case& c :
       {Case{"held before the grab", t0}, Case{"held while filtering", t0 + 800'000}}) {
    DaemonHarness h(t0);
    h.host.add(synapticsPad("/dev/input/event5", "button-rpress", t0 + 1'000'000), false);
    h.host.add(typingKeyboard("/dev/input/event3", "AT Translated Set 2 keyboard", {t0 + 900'000}),
               false);
    h.start();
    h.runUntil(c.holdAt);
    const ControlAnswer held = h.daemon->handle("hold gamemode", asMember);
    EXPECT_EQ(held.text, "{\"ok\":true,\"hold\":\"gamemode\"}") << c.what;
    EXPECT_TRUE(held.hold && !held.subscribe) << c.what;
    // Half a second past the start of the recording, enough to take in both the key and the click.
    h.runUntil(t0 + 1'500'000);
    // Without the grab, a count of no swallowed presses would prove nothing. The one press seen
    // below shows likewise that the click did reach the daemon.
    ASSERT_TRUE(h.daemon->padGrabbed()) << c.what;
    EXPECT_EQ(h.daemon->counters().pressesSeen, 1u) << c.what;
    EXPECT_EQ(h.daemon->counters().pressesSwallowed, 0u) << c.what;

    const nlohmann::json member = status(h, asMember);
    EXPECT_EQ(member["held"], true) << c.what;
    EXPECT_EQ(member["enabled"], true) << c.what;
    EXPECT_FALSE(member.contains("holds")) << c.what << ": who holds is root's to know";
    EXPECT_EQ(status(h, asRoot)["holds"],
              nlohmann::json::parse(R"([{"name":"gamemode","uid":1000,"pid":4242}])"))
        << c.what;
    EXPECT_TRUE(h.daemon->settings().enabled) << c.what;
    // Loads the file afresh, since the daemon's settings in memory, checked just above, could
    // differ from what was saved.
    EXPECT_TRUE(h.settings.load().settings.enabled) << c.what << ": the file is untouched";

    // Called by hand, because a request handed over without a socket has no connection whose end
    // would release the hold.
    held.released();
    held.released();  // once is all it does
    EXPECT_EQ(status(h, asMember)["held"], false) << c.what;
    EXPECT_EQ(status(h, asRoot)["holds"], nlohmann::json::array()) << c.what;
    EXPECT_NE(std::find(h.monitorLines.begin(), h.monitorLines.end(), "held: yes"),
              h.monitorLines.end())
        << c.what;
    // The last monitor line must report the release, where the search above accepts its line
    // anywhere.
    EXPECT_EQ(h.monitorLines.back(), "held: no") << c.what;
  }
}

TEST(DaemonHolds, TheGuardStaysOffUntilTheLastHoldGoesAndOffStaysOff) {
  DaemonHarness h(t0);
  h.start();
  const ControlAnswer first = h.daemon->handle("hold one", asMember);
  const ControlAnswer second = h.daemon->handle("hold two", asRoot);
  // Holds count separately: with one gone and two remaining, the guard must still be off.
  first.released();
  EXPECT_EQ(status(h, asMember)["held"], true);
  second.released();
  EXPECT_EQ(status(h, asMember)["held"], false);
  // A hold let go with TouchMute off leaves it off.
  h.daemon->handle("set enabled off", asMember);
  h.daemon->handle("hold three", asMember).released();
  EXPECT_FALSE(h.daemon->settings().enabled);

  // In turn: no name, two words, a path, 33 characters, and bytes outside ASCII. Each must give an
  // error and no hold.
  const std::vector<std::string> refused{"hold", "hold a b", "hold ../etc",
                                         "hold " + std::string(33, 'x'), "hold caf\xc3\xa9"};
  for (const std::string& request : refused) {
    const ControlAnswer answer = h.daemon->handle(request, asMember);
    EXPECT_FALSE(answer.hold) << request;
    EXPECT_NE(answer.text.find("\"error\""), std::string::npos) << request << ": " << answer.text;
  }
  // A refused request must leave nothing behind that counts as a hold.
  EXPECT_EQ(status(h, asMember)["held"], false);
}

TEST(DaemonHolds, OverTheSocketTheKernelNamesTheHolderAndTheHoldEndsWithItsConnection) {
  DaemonHarness h(t0);
  h.start();
  LiveControl control(h);
  ASSERT_TRUE(control.listening());
  // The test process is itself the client, so the uid and pid the kernel reports for this
  // connection are its own, which the checks below rely on.
  const int holder = connectTo(control.path());
  ASSERT_EQ(::send(holder, "hold game\n", 10, 0), 10);
  h.runReady();
  EXPECT_EQ(receivedNow(holder), "{\"ok\":true,\"hold\":\"game\"}\n");
  std::string output;
  // Status comes from a separate touchmutectl run while holder stays open, so the hold must be
  // visible to another connection.
  control.serve([&] { runCtl("--socket " + control.path() + " status --json", output); });
  const nlohmann::json json = nlohmann::json::parse(output);
  EXPECT_EQ(json["held"], true);
  ASSERT_EQ(json["holds"].size(), 1u);
  EXPECT_EQ(json["holds"][0]["uid"], ::getuid());
  EXPECT_EQ(json["holds"][0]["pid"], ::getpid());
  ::close(holder);
  // Closing the socket changes nothing in the daemon until its loop runs and notices the end of
  // the connection.
  h.runReady();
  EXPECT_FALSE(h.daemon->held());
}

// A file that cannot be opened gives empty text, so a command that never wrote its status shows up
// in the checks of its caller.
std::string fileText(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(Touchmutectl, HoldRunsTheCommandHeldAndLetsGoHoweverItEnds) {
  DaemonHarness h(t0);
  h.start();
  LiveControl control(h);
  ASSERT_TRUE(control.listening());
  // Inside the single quotes of sh -c: the paths in double quotes, for a checkout's spaces.
  const std::string ctl =
      "\"" + std::string(TOUCHMUTECTL_PATH) + "\" --socket \"" + control.path() + "\"";
  // Every run writes the same file, and the shell's > empties it first, so one run's status cannot
  // pass for the next one's.
  const std::string seen = h.directory.path() + "/seen";
  // Each command reads the status while it runs, then ends its own way.
  struct Run {
    const char* ending;
    int status;
    const char* output;
  };
  // An exit status comes back unchanged, and death by a signal becomes 128 plus its number, as in
  // a shell: 137 for KILL and 143 for TERM.
  const std::vector<Run> runs{
      {"exit 0", 0, ""},
      {"exit 3", 3, ""},
      {"kill -KILL $$", 128 + 9, ""},
      {"kill -TERM $$", 128 + 15, ""},
  };
  for (const Run& run : runs) {
    std::string output;
    // Not a value any run expects, so a command that was never run cannot pass.
    int status = -1;
    // The status goes to the file, which leaves output empty unless touchmutectl prints something
    // of its own.
    const std::string script = ctl + " status --json > \"" + seen + "\"; " + run.ending;
    control.serve([&] {
      // The single quotes leave $$ to the inner sh, so each kill hits the held command and not
      // touchmutectl.
      status = runCtl("--socket " + control.path() + " hold -- sh -c '" + script + "'", output);
    });
    EXPECT_EQ(status, run.status) << run.ending << "\n" << output;
    EXPECT_EQ(output, run.output) << run.ending;
    const nlohmann::json during = nlohmann::json::parse(fileText(seen), nullptr, false);
    EXPECT_EQ(during["held"], true) << run.ending << ": " << fileText(seen);
    // No name is given to hold here, so the command's own name is expected.
    EXPECT_EQ(during["holds"][0]["name"], "sh") << run.ending;
    // touchmutectl has ended by now, but the daemon must run its handlers before it can drop the
    // hold.
    h.runReady();
    EXPECT_FALSE(h.daemon->held()) << run.ending << ": let go after";
  }

  std::string output;
  int status = -1;
  control.serve([&] {
    // A command that cannot be started gives 127, as in a shell, with the reason printed. The hold
    // must not outlive this failure either.
    status = runCtl("--socket " + control.path() + " hold -- /nonexistent/game --fast", output);
  });
  EXPECT_EQ(status, 127);
  EXPECT_EQ(output, "touchmutectl: /nonexistent/game: No such file or directory\n");
  h.runReady();
  EXPECT_FALSE(h.daemon->held());
}

}  // namespace
}  // namespace touchmute::daemon::testing
