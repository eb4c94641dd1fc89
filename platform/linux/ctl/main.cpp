// touchmutectl: asks the running touchmuted for its status, changes its settings, or follows
// its decisions. Exit status: 0 done, 1 the daemon cannot be reached, 2 bad usage.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/ctl/control_client.h"
#include "platform/linux/daemon/control_protocol.h"

// Sends one request and maps the outcome to the exit status. The callback decides how long
// askDaemon reads: it returns true for monitor and --json, which print until the daemon closes,
// and false after the first line of other answers.
int main(int argc, char** argv) {
  using namespace touchmute::daemon;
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
  // Set to 2 by the callback when the daemon turns a request down. It counts only if the exchange
  // itself worked; otherwise the exit status is 1.
  int status = 0;
  const ControlReach reach = askDaemon(
      command->socketPath, command->request,
      [&](std::string_view line) {
        if (command->stream || command->json) {
          // JSON escapes its control characters; a monitor line may name a device.
          const std::string shown =
              command->json ? std::string(line) : withoutControlCharacters(line);
          std::fwrite(shown.data(), 1, shown.size(), stdout);
          std::fputc('\n', stdout);
          // Into a pipe, stdout is normally buffered in blocks; flushing each line lets a reader
          // follow the decisions as they come.
          std::fflush(stdout);
          return true;
        }
        if (command->request == "status") {
          if (const std::optional<std::string> text = formatStatus(line)) {
            std::fputs(text->c_str(), stdout);
            return false;
          }
        }
        // A status answer that formatStatus cannot read also lands here, so the daemon's error
        // text, or a general message, is shown in its place.
        if (const std::optional<std::string> refused = setAnswerError(line)) {
          std::fprintf(stderr, "touchmutectl: %s\n", refused->c_str());
          status = 2;
        }
        return false;
      },
      error);
  switch (reach) {
    case ControlReach::ok:
      return status;
    case ControlReach::notRunning:
      std::fputs("touchmutectl: touchmuted is not running\n", stderr);
      return 1;
    case ControlReach::denied:
      std::fprintf(stderr, "touchmutectl: %s (the control socket is open to the group touchmute)\n",
                   error.c_str());
      return 1;
    case ControlReach::failed:
      break;
  }
  std::fprintf(stderr, "touchmutectl: %s\n", error.c_str());
  return 1;
}
