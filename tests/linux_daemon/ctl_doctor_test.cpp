// touchmutectl doctor and devices as a user reads them: each link in the chain checked in
// order, the fix for the first broken one, links it may not check said to be unchecked; the
// devices the daemon uses and skips; and answers that are no success told as such.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/linux/ctl/doctor.h"
#include "platform/linux/ctl/status_text.h"
#include "tests/linux_daemon/daemon_harness.h"

namespace touchmute::daemon::testing {
namespace {

// A daemon that answers one request with `answer`.
class OneAnswer final {
 public:
  // Binds and listens before the thread starts, so a client may connect as soon as the constructor
  // returns: the kernel holds it in the backlog until accept takes it.
  OneAnswer(const std::string& path, std::string answer) : answer_(std::move(answer)) {
    listener_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    ::listen(listener_, 1);
    // The thread reads answer_ and listener_ through this, so both are set before it starts and
    // the object must stay where it is.
    thread_ = std::thread([this] {
      const int client = ::accept(listener_, nullptr, nullptr);
      // One recv is enough, because whatever the request says gets the same answer.
      char request[64];
      (void)::recv(client, request, sizeof request, 0);
      // The newline ends the answer. MSG_NOSIGNAL turns a client that has already gone into a
      // failed send, where SIGPIPE would end the whole test program.
      const std::string line = answer_ + "\n";
      (void)::send(client, line.data(), line.size(), MSG_NOSIGNAL);
      ::close(client);
    });
  }
  // Joins before closing, as the thread may still be using the listener. With no client at all
  // accept never returns and the join hangs, so whoever makes a OneAnswer must have something
  // connect to it.
  ~OneAnswer() {
    thread_.join();
    ::close(listener_);
  }
  // A copy could not take the thread along, and two owners would close the same descriptor.
  OneAnswer(const OneAnswer&) = delete;
  OneAnswer& operator=(const OneAnswer&) = delete;

 private:
  std::string answer_;
  int listener_ = -1;
  std::thread thread_;
};

// Gives each case a chain with no broken link to start from; a case then replaces at most the one
// probe it is about.
DoctorProbes allWell() {
  DoctorProbes p;
  p.serviceState = [] { return std::optional<std::string>("active"); };
  p.uinputPresent = [] { return true; };
  p.uinputForDaemon = [] { return std::optional<bool>(true); };
  p.libinputLists = [](const std::string&) { return std::optional<bool>(true); };
  p.groupStanding = [] { return GroupStanding::member; };
  return p;
}

// update replaces whole top-level values and does not merge into them: a null touchpad leaves no
// touchpad object, and the case that is not grabbed yet restates name and devnode and ends up with
// no clone.
std::string grabbedStatus(nlohmann::json change = nlohmann::json::object()) {
  nlohmann::json status{{"enabled", true},
                        {"windowMs", 500},
                        {"touchpad",
                         {{"name", "SynPS/2 Synaptics TouchPad"},
                          {"devnode", "/dev/input/event5"},
                          {"clone", "/dev/input/event20"},
                          {"state", "grabbed"}}},
                        {"keyboards", {"AT Translated Set 2 keyboard"}}};
  status.update(change);
  return status.dump();
}

struct DoctorCase {
  const char* what;
  std::function<void(DoctorProbes&)> probes;
  std::string status;  // the daemon's answer; empty: no daemon
  int exitStatus;
  const char* said;  // a line of the output
  const char* toDo;  // the fix named first
};

TEST(CtlDoctor, NamesTheFirstBrokenLinkAndItsFix) {
  // For cases where the probes stay good and only the daemon's answer may differ.
  const auto keep = [](DoctorProbes&) {};
  const std::vector<DoctorCase> cases{
      {"all well", keep, grabbedStatus(), 0, "ok   libinput lists the copy\n",
       "All checked links hold. Try `touchmutectl test`"},
      {"the service stopped",
       [](DoctorProbes& p) {
         p.serviceState = [] { return std::optional<std::string>("failed"); };
       },
       "", 1, "FAIL the service touchmute.service is failed\n",
       "To do first: sudo systemctl enable --now touchmute.service"},
      {"uinput missing", [](DoctorProbes& p) { p.uinputPresent = [] { return false; }; },
       grabbedStatus(), 1, "FAIL uinput is not loaded\n", "To do first: sudo modprobe uinput\n"},
      {"no daemon", keep, "", 1, "FAIL touchmuted is not running",
       "To do first: start it: sudo systemctl enable --now touchmute.service\n"},
      {"no touchpad", keep, grabbedStatus({{"touchpad", nullptr}}), 1, "FAIL no touchpad found\n",
       "To do first: see `touchmutectl devices`"},
      {"not grabbed yet", keep,
       grabbedStatus({{"touchpad",
                       {{"name", "Pad"},
                        {"devnode", "/dev/input/event5"},
                        {"state", "retrying"},
                        {"reason", "cannot grab it: Device or resource busy"}}}}),
       1, "FAIL the touchpad is not grabbed: cannot grab it: Device or resource busy\n",
       "To do first: wait a moment"},
      {"libinput's view needs root",
       [](DoctorProbes& p) {
         p.libinputLists = [](const std::string&) { return std::optional<bool>(); };
       },
       grabbedStatus(), 0, "??   libinput's view of the copy: run `sudo libinput list-devices`",
       "All checked links hold."},
      {"libinput does not see the copy",
       [](DoctorProbes& p) {
         p.libinputLists = [](const std::string&) { return std::optional<bool>(false); };
       },
       grabbedStatus(), 1, "FAIL libinput does not list the copy\n", "To do first: restart"},
      {"in the group since this login",
       [](DoctorProbes& p) { p.groupStanding = [] { return GroupStanding::addedSinceLogin; }; },
       grabbedStatus(), 1, "FAIL you were added to the group touchmute after this login\n",
       "To do first: log out and in again"},
      {"off", keep, grabbedStatus({{"enabled", false}}), 1, "FAIL TouchMute is off\n",
       "To do first: touchmutectl on\n"},
  };
  for (const DoctorCase& c : cases) {
    SCOPED_TRACE(c.what);
    // OneAnswer leaves its socket file behind and bind fails on a path that exists, so each case
    // gets a directory of its own.
    TemporaryDirectory directory;
    const std::string path = directory.path() + "/control";
    DoctorProbes probes = allWell();
    c.probes(probes);
    // Declared after the directory, so its destructor joins the thread before the directory object
    // goes. emplace builds it in place because it cannot be copied or moved.
    std::optional<OneAnswer> daemon;
    if (!c.status.empty()) daemon.emplace(path, c.status);
    char* text = nullptr;
    std::size_t size = 0;
    // text and size can be relied on only once the stream is flushed or closed, hence fclose
    // before they are read. The buffer comes from malloc and is freed by hand once output has its
    // copy.
    std::FILE* out = ::open_memstream(&text, &size);
    const int status = runDoctor(path, probes, out);
    std::fclose(out);
    const std::string output(text, size);
    std::free(text);
    EXPECT_EQ(status, c.exitStatus) << output;
    EXPECT_NE(output.find(c.said), std::string::npos) << output;
    EXPECT_NE(output.find(c.toDo), std::string::npos) << output;
  }
}

// The pad in use has no why, so its line ends after the devnode, while the skipped devices append
// theirs after a colon.
TEST(CtlDevices, SaysWhichAreUsedAndWhyTheOthersAreSkipped) {
  const nlohmann::json answer{
      {"devices",
       {{{"kind", "touchpad"}, {"name", "Pad"}, {"devnode", "/dev/input/event5"}, {"used", true}},
        {{"kind", "touchpad"},
         {"name", "Magic"},
         {"devnode", "/dev/input/event7"},
         {"used", false},
         {"why", "an external touchpad"}},
        {{"kind", "keyboard"},
         {"name", "Foot Pedal"},
         {"devnode", "/dev/input/event9"},
         {"used", false},
         {"why", "left out by choice"}}}}};
  EXPECT_EQ(formatDevices(answer.dump()),
            "touchpads:\n"
            "  used     Pad (/dev/input/event5)\n"
            "  skipped  Magic (/dev/input/event7): an external touchpad\n"
            "keyboards:\n"
            "  skipped  Foot Pedal (/dev/input/event9): left out by choice\n");
  // An answer without a device list gives an empty optional, not a text with empty groups.
  EXPECT_FALSE(formatDevices("{\"error\":\"too many clients\"}").has_value());
}

// touchmutectl run as a program against a daemon's answers it must not take for success.
TEST(CtlAnswers, ARefusalOrAChangeNotSavedIsToldAndFails) {
  struct Case {
    const char* arguments;
    const char* answer;
    int exitStatus;
    const char* said;
  };
  // ok alone is not success: with saved false the new window is in force but lost when the daemon
  // stops, so the exit status is 1. With --json the refusal must come out as JSON too, split into
  // error and fix.
  const std::vector<Case> cases{
      {"window 2s", R"({"ok":true,"saved":false,"saveError":"cannot write /var/lib/x: Read-only"})",
       1,
       "touchmutectl: the change holds until touchmuted stops, but it could not be saved: cannot "
       "write /var/lib/x: Read-only\n"},
      {"window 2s", R"({"ok":true})", 0, ""},
      {"status", R"({"error":"too many clients"})", 1,
       "touchmutectl: touchmuted refused: too many clients; try again in a moment\n"},
      {"status --json", R"({"error":"too many clients"})", 1,
       R"({"error":"touchmuted refused: too many clients","fix":"try again in a moment"})"},
      {"reload",
       R"({"error":"/var/lib/touchmute/settings.json: line 3, column 3: windowMs is not"})", 1,
       "the settings in force stay: /var/lib/touchmute/settings.json: line 3, column 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.arguments) + " <- " + c.answer);
    TemporaryDirectory directory;
    const std::string path = directory.path() + "/control";
    OneAnswer daemon(path, c.answer);
    // popen hands this to a shell: the quotes keep the two paths whole, while the arguments stay
    // bare so that window 2s becomes two words. 2>&1 puts error messages into the same pipe as the
    // output.
    const std::string command =
        std::string("'") + TOUCHMUTECTL_PATH + "' --socket '" + path + "' " + c.arguments + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string output;
    char buffer[1024];
    // Reads until the program has closed its end. Calling pclose earlier would close the pipe
    // under a program still writing and lose the rest.
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
      output.append(buffer, n);
    // pclose returns a wait status, from which WEXITSTATUS takes the exit status; the shell passes
    // on that of the program it ran.
    const int status = ::pclose(pipe);
    EXPECT_EQ(WEXITSTATUS(status), c.exitStatus) << output;
    EXPECT_NE(output.find(c.said), std::string::npos) << output;
  }
}

}  // namespace
}  // namespace touchmute::daemon::testing
