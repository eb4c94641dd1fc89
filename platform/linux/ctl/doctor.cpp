/*
 * Checks the parts the touchpad guard depends on, from the system service and uinput through the
 * daemon's status answer to the user's group, and prints what it found. Each check adds a link
 * marked as holding, broken or unchecked, and printing waits until all are collected. The order of
 * the checks matters, because the fix shown at the end belongs to the first broken link. System
 * facts come from the probes, while the daemon is asked directly through its socket. Checks that
 * build on an earlier one, such as those on the touchpad, are skipped when that one failed.
 */
#include "platform/linux/ctl/doctor.h"

#include <cerrno>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "platform/linux/ctl/control_client.h"
#include "platform/linux/ctl/ctl_exit.h"
#include "platform/linux/daemon/control_protocol.h"

namespace touchmute::daemon {

namespace {

// Runs a program without a shell; its standard output, or nullopt when it cannot run or exits
// with a status other than those in `accepted`.
std::optional<std::string> output(const std::vector<std::string>& command,
                                  std::initializer_list<int> accepted = {0}) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return std::nullopt;
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    return std::nullopt;
  }
  if (child == 0) {
    ::dup2(pipeFds[1], STDOUT_FILENO);
    // Error messages of the program are dropped, so they do not mix with the doctor's own report.
    const int devNull = ::open("/dev/null", O_WRONLY);
    if (devNull >= 0) ::dup2(devNull, STDERR_FILENO);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    // execvp wants a null-terminated array of non-const pointers but does not change the strings,
    // so the casts do no harm.
    std::vector<char*> argv;
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  // The parent's copy of the write end had to be closed first, or read would never see the end.
  // The output is drained before waitpid, because a child blocked on a full pipe would not exit.
  std::string text;
  char buffer[4096];
  for (ssize_t got; (got = ::read(pipeFds[0], buffer, sizeof buffer)) != 0;) {
    if (got < 0) {
      if (errno == EINTR) continue;
      break;
    }
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(pipeFds[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // A child killed by a signal has no exit status to compare. One that could not start its program
  // exits with 127, which gives nullopt unless the caller accepts that code.
  if (!WIFEXITED(status)) return std::nullopt;
  for (const int code : accepted)
    if (WEXITSTATUS(status) == code) return text;
  return std::nullopt;
}

// One line of the report. Unchecked links are printed but do not make the result a failure.
struct Link {
  enum class Result { holds, broken, unchecked };
  Result result;
  std::string said;
  std::string fix;  // for a broken link
};

}  // namespace

DoctorProbes systemDoctorProbes() {
  DoctorProbes probes;
  probes.serviceState = []() -> std::optional<std::string> {
    // is-active exits 3 for a unit that is not running, and still prints its state.
    std::optional<std::string> state =
        output({"systemctl", "is-active", "touchmute.service"}, {0, 3, 4});
    if (!state) return std::nullopt;
    while (!state->empty() && (state->back() == '\n' || state->back() == ' ')) state->pop_back();
    return state->empty() ? std::nullopt : state;
  };
  probes.uinputPresent = [] {
    // Either path is enough: the device node, or the module's directory in sysfs.
    struct stat info {};
    return ::stat("/dev/uinput", &info) == 0 || ::stat("/sys/module/uinput", &info) == 0;
  };
  probes.uinputForDaemon = []() -> std::optional<bool> {
    struct stat info {};
    if (::stat("/dev/uinput", &info) != 0) return false;
    const group* owner = ::getgrgid(info.st_gid);
    // A group id without a name leaves the question open, which is reported as unchecked rather
    // than broken.
    if (owner == nullptr) return std::nullopt;
    // The group needs both read and write: mode 0660 passes, while 0640 leaves 0040 after the mask
    // and fails.
    return std::string(owner->gr_name) == "touchmute-uinput" && (info.st_mode & 0060) == 0060;
  };
  probes.libinputLists = [](const std::string& name) -> std::optional<bool> {
    const std::optional<std::string> listed = output({"libinput", "list-devices"});
    // nullopt also covers a missing program or one that exits with an error.
    if (!listed) return std::nullopt;
    // Without the right to read the devices, it lists none.
    if (listed->find("Device:") == std::string::npos) return std::nullopt;
    return listed->find(name) != std::string::npos;
  };
  probes.groupStanding = controlGroupStanding;
  return probes;
}

int runDoctor(const std::string& socketPath, const DoctorProbes& probes, std::FILE* out) {
  std::vector<Link> links;
  const auto holds = [&](std::string said) { links.push_back({Link::Result::holds, said, {}}); };
  const auto broken = [&](std::string said, std::string fix) {
    links.push_back({Link::Result::broken, said, fix});
  };
  const auto unchecked = [&](std::string said) {
    links.push_back({Link::Result::unchecked, said, {}});
  };

  if (const std::optional<std::string> state = probes.serviceState()) {
    // A unit that is reloading is still running.
    if (*state == "active" || *state == "reloading") {
      holds("the service touchmute.service is " + *state);
    } else {
      broken("the service touchmute.service is " + *state,
             "sudo systemctl enable --now touchmute.service; then journalctl -u touchmute");
    }
  } else {
    unchecked("the service: systemd could not be asked");
  }

  if (!probes.uinputPresent()) {
    // Access is asked about only when uinput is present, so a missing module gives one broken link
    // with its own fix, not two.
    broken("uinput is not loaded", "sudo modprobe uinput");
  } else if (const std::optional<bool> open = probes.uinputForDaemon(); !open) {
    unchecked("/dev/uinput: its group could not be read");
  } else if (*open) {
    holds("uinput is loaded and /dev/uinput is open to the daemon's group touchmute-uinput");
  } else {
    broken("/dev/uinput is not open to the group touchmute-uinput",
           "sudo udevadm control --reload && sudo udevadm trigger --subsystem-match=misc");
  }

  const Exchange exchange = ask(socketPath, "status");
  // Starts as null, so when the daemon gives no answer the whole block on its status is passed
  // over.
  nlohmann::json status;
  if (!exchange.answer) {
    broken(exchange.problem.message, exchange.problem.fix);
  } else {
    const std::string& answer = *exchange.answer;
    // With exceptions turned off, bad JSON gives a discarded value. It is not an object, so the
    // next test catches it and the raw answer is shown.
    status = nlohmann::json::parse(answer, nullptr, false);
    if (!status.is_object() || status.contains("error")) {
      broken("touchmuted answered: " +
                 (status.is_object() ? status.value("error", std::string("nothing")) : answer),
             "try again in a moment");
      // An object holding an error is not a status. Clearing it keeps the checks below from
      // reading missing fields as facts.
      status = nullptr;
    } else {
      holds("touchmuted answers on " + socketPath);
    }
  }

  if (status.is_object()) {
    // value returns a temporary, which this reference keeps alive to the end of the block. A
    // missing touchpad field becomes null, the same as none found.
    const nlohmann::json& pad = status.value("touchpad", nlohmann::json());
    const std::size_t keyboards = status.contains("keyboards") && status["keyboards"].is_array()
                                      ? status["keyboards"].size()
                                      : 0;
    if (pad.is_null()) {
      broken("no touchpad found",
             "see `touchmutectl devices`; choose one with the setting touchpad if it is skipped");
    } else {
      const std::string name = pad.value("name", std::string());
      holds("touchpad: " + name + " (" + pad.value("devnode", std::string()) + ")");
      if (keyboards == 0) {
        broken("no keyboard found", "see `touchmutectl devices`");
      } else {
        holds(std::to_string(keyboards) + (keyboards == 1 ? " keyboard" : " keyboards") +
              " followed");
      }
      const std::string state = pad.value("state", std::string());
      const std::string clone = pad.value("clone", std::string());
      // The state decides when there is one. The grabbed flag counts only if the state is missing
      // or empty.
      if (state == "grabbed" || (state.empty() && pad.value("grabbed", false))) {
        holds("the touchpad is grabbed and its copy is " + clone);
        // The copy is looked for under the touchpad's own name, and just when the pad is grabbed.
        if (const std::optional<bool> seen = probes.libinputLists(name); !seen) {
          unchecked("libinput's view of the copy: run `sudo libinput list-devices` and look for " +
                    name);
        } else if (*seen) {
          holds("libinput lists the copy");
        } else {
          broken("libinput does not list the copy",
                 "restart the session's compositor, or see journalctl -u touchmute");
        }
      } else {
        // Without a reason in the answer, the state's own word is printed instead.
        broken("the touchpad is not grabbed: " + pad.value("reason", state),
               "wait a moment; if it stays, see journalctl -u touchmute");
      }
    }
    // A missing field counts as on. Being switched off is reported as a broken link, so it makes
    // the doctor return failure too.
    if (!status.value("enabled", true)) broken("TouchMute is off", "touchmutectl on");
  }

  // Checked even when the daemon did not answer, since a missing membership can be why the socket
  // refused this user.
  switch (probes.groupStanding()) {
    case GroupStanding::member:
      holds(std::string("you are in the group ") + controlGroup + " in this login");
      break;
    case GroupStanding::addedSinceLogin:
      broken(std::string("you were added to the group ") + controlGroup + " after this login",
             "log out and in again (or run: newgrp touchmute)");
      break;
    case GroupStanding::outside:
      // For root, being outside the group is no fault, so the link holds.
      if (::geteuid() == 0) {
        holds("root reaches the control socket without the group");
      } else {
        broken(std::string("you are not in the group ") + controlGroup,
               "sudo usermod -aG touchmute \"$USER\", then log in again");
      }
      break;
    case GroupStanding::noGroup:
      broken(std::string("there is no group ") + controlGroup + ": the package is not installed",
             "see docs/install.md");
      break;
  }

  const Link* first = nullptr;
  for (const Link& link : links) {
    const char* mark = link.result == Link::Result::holds    ? "ok  "
                       : link.result == Link::Result::broken ? "FAIL"
                                                             : "??  ";
    std::fprintf(out, "%s %s\n", mark, link.said.c_str());
    // Later broken links are printed as well, but the fix kept is that of the earliest, since the
    // later ones may follow from it.
    if (link.result == Link::Result::broken && first == nullptr) first = &link;
  }
  // Also reached when some links were unchecked, hence "checked links" in the text.
  if (first == nullptr) {
    std::fprintf(out, "All checked links hold. Try `touchmutectl test`, then tap the touchpad.\n");
    return ctl_exit::ok;
  }
  std::fprintf(out, "To do first: %s\n", first->fix.c_str());
  return ctl_exit::failed;
}

}  // namespace touchmute::daemon
