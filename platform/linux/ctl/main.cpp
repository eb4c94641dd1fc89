// touchmutectl: asks the running touchmuted for its status, changes its settings, follows its
// decisions, or runs a command with TouchMute held off. Exit status: 0 done, 1 the daemon cannot
// be reached, does not answer or refuses, 2 bad usage; for hold, the command's own.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/ctl/control_client.h"
#include "platform/linux/ctl/held_command.h"
#include "platform/linux/daemon/control_protocol.h"

namespace {

using namespace touchmute::daemon;

void printLine(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void complain(const std::string& what) {
  std::fprintf(stderr, "touchmutectl: %s\n", what.c_str());
}

// The command's status once the daemon has granted the hold; 1 when it refused.
int hold(const CtlCommand& command, std::string_view answer) {
  if (const std::optional<std::string> refused = setAnswerError(answer)) {
    complain(*refused);
    return 1;
  }
  std::string error;
  const int status = runCommand(command.held, error);
  if (!error.empty()) complain(error);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> arguments(argv + 1, argv + argc);
  if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) {
    std::fputs(ctlUsage, stdout);
    return 0;
  }
  std::string error;
  const std::optional<CtlCommand> command = parseCtlArguments(arguments, error);
  if (!command) {
    std::fprintf(stderr, "touchmutectl: %s\n%s", error.c_str(), ctlUsage);
    return 2;
  }
  int status = 0;
  bool first = true;
  const ControlReach reach = askDaemon(
      command->socketPath, command->request,
      [&](std::string_view line) {
        const bool greeting = first;
        first = false;
        if (!command->held.empty()) {
          status = hold(*command, line);
          return false;
        }
        if (command->stream) {
          if (greeting) {
            if (const std::optional<std::string> refused = answerError(line)) {
              complain(*refused);
              status = 1;
              return false;
            }
          }
          printLine(line);
          return true;
        }
        if (command->json) {
          printLine(line);
          if (answerError(line)) status = 1;
          return false;
        }
        if (command->request == "status") {
          if (const std::optional<std::string> text = formatStatus(line)) {
            std::fputs(text->c_str(), stdout);
            return false;
          }
        }
        if (const std::optional<std::string> refused = setAnswerError(line)) {
          complain(*refused);
          status = 1;
        }
        return false;
      },
      error);
  switch (reach) {
    case ControlReach::ok:
      return status;
    case ControlReach::notRunning:
      complain("touchmuted is not running");
      return 1;
    case ControlReach::denied:
      complain(error + " (the control socket is open to the group touchmute)");
      return 1;
    case ControlReach::failed:
      break;
  }
  complain(error);
  return 1;
}
