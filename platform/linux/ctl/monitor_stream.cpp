#include "platform/linux/ctl/monitor_stream.h"

#include <ctime>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/linux/ctl/control_client.h"
#include "platform/linux/ctl/ctl_exit.h"
#include "platform/linux/ctl/reach_problem.h"
#include "platform/linux/daemon/control_protocol.h"

namespace touchmute::daemon {

namespace {

// The time a line arrived, the same form on every line: local time with its offset. Taken
// here, on arrival: the daemon's lines carry no time of their own.
std::string arrivalTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char text[40];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
  return text;
}

void sayError(const std::string& message) {
  std::fprintf(stderr, "touchmutectl: %s\n", message.c_str());
}

}  // namespace

int streamMonitor(const CtlCommand& command, std::FILE* out,
                  const std::function<bool()>& pauseBeforeRetry) {
  bool waitingSaid = false;
  for (;;) {
    std::string error;
    bool greeted = false;
    bool refused = false;
    const ControlReach reach = askDaemon(
        command.socketPath, "monitor",
        [&](std::string_view line) {
          if (!greeted && line.starts_with("{")) {
            const nlohmann::json answer = nlohmann::json::parse(line, nullptr, false);
            if (answer.is_object() && answer.contains("error")) {
              sayError("touchmuted refused: " + answer.value("error", std::string()));
              refused = true;
              return false;
            }
          }
          greeted = true;
          waitingSaid = false;
          const std::string shown(line);
          if (command.json) {
            const std::string object =
                nlohmann::json{{"line", shown}, {"time", arrivalTime()}}.dump(
                    -1, ' ', false, nlohmann::json::error_handler_t::replace);
            std::fprintf(out, "%s\n", object.c_str());
          } else {
            std::fprintf(out, "%s %s\n", arrivalTime().c_str(), shown.c_str());
          }
          std::fflush(out);
          return true;
        },
        error);
    if (refused) return ctl_exit::failed;
    if (!command.follow) {
      if (reach != ControlReach::ok) {
        const ReachProblem problem = reachProblem(reach, command.socketPath, error);
        sayError(problem.message + "; " + problem.fix);
        return problem.exitStatus;
      }
      sayError("touchmuted went away");
      return ctl_exit::failed;
    }
    if (!waitingSaid) {
      sayError(greeted ? "touchmuted went away; waiting for it to come back"
                       : "touchmuted is not answering; waiting for it");
      waitingSaid = true;
    }
    if (!pauseBeforeRetry()) return ctl_exit::failed;
  }
}

}  // namespace touchmute::daemon
