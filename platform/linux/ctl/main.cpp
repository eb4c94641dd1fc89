// touchmutectl: asks the running touchmuted for its status, changes its settings, follows its
// decisions, runs a command with TouchMute held off, and checks the chain from the service to
// the panel. Exit statuses: ctl_exit.h; for hold, the command's own.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>
#include <nlohmann/json.hpp>

#include "platform/linux/ctl/control_client.h"
#include "platform/linux/ctl/ctl_arguments.h"
#include "platform/linux/ctl/ctl_exit.h"
#include "platform/linux/ctl/doctor.h"
#include "platform/linux/ctl/held_command.h"
#include "platform/linux/ctl/monitor_stream.h"
#include "platform/linux/ctl/reach_problem.h"
#include "platform/linux/ctl/status_text.h"
#include "platform/linux/daemon/control_protocol.h"
#include "platform/linux/daemon/settings_file.h"

namespace {

using namespace touchmute::daemon;

void sayError(const std::string& message) {
  std::fprintf(stderr, "touchmutectl: %s\n", message.c_str());
}

// For status bars that run `status --json`: always an object on standard output.
void printJsonProblem(const ReachProblem& problem) {
  const std::string text = nlohmann::json{{"error", problem.message}, {"fix", problem.fix}}.dump(
      -1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::printf("%s\n", text.c_str());
}

int tellProblem(const ReachProblem& problem) {
  sayError(problem.message + "; " + problem.fix);
  return problem.exitStatus;
}

// The daemon's answer to a change: nothing on success, its reason on a refusal, and a change
// that holds but could not be saved told as such.
int tellChange(const std::string& answer) {
  const nlohmann::json json = nlohmann::json::parse(answer, nullptr, false);
  if (json.is_object() && json.value("ok", false)) {
    if (json.contains("saved") && !json.value("saved", true)) {
      sayError("the change holds until touchmuted stops, but it could not be saved: " +
               json.value("saveError", std::string("the settings file could not be written")));
      return ctl_exit::failed;
    }
    return ctl_exit::ok;
  }
  if (const std::optional<std::string> refused = setAnswerError(answer)) sayError(*refused);
  return ctl_exit::failed;
}

int status(const CtlCommand& command) {
  const Exchange exchange = ask(command.socketPath, "status");
  if (!exchange.answer) {
    if (command.json) printJsonProblem(exchange.problem);
    return tellProblem(exchange.problem);
  }
  const nlohmann::json json = nlohmann::json::parse(*exchange.answer, nullptr, false);
  // The daemon's own refusal ("too many clients") is told as it is, in either form.
  if (json.is_object() && json.contains("error") && json["error"].is_string()) {
    const ReachProblem refused{"touchmuted refused: " + json["error"].get<std::string>(),
                               "try again in a moment", ctl_exit::failed};
    if (command.json) printJsonProblem(refused);
    return tellProblem(refused);
  }
  const std::optional<StatusVerdict> verdict = statusVerdict(json);
  if (command.json) {
    std::printf("%s\n", exchange.answer->c_str());
  } else if (const std::optional<std::string> text = formatStatus(*exchange.answer)) {
    std::fputs(text->c_str(), stdout);
  }
  if (!verdict) {
    if (!command.json) sayError("an answer this version cannot read: " + *exchange.answer);
    return ctl_exit::failed;
  }
  return verdict->filtering ? ctl_exit::ok : ctl_exit::notFiltering;
}

int show(const CtlCommand& command) {
  const Exchange exchange = ask(command.socketPath, "status");
  if (!exchange.answer) return tellProblem(exchange.problem);
  const std::optional<std::string> value = formatSetting(*exchange.answer, command.shown);
  if (!value) {
    sayError("an answer this version cannot read: " + *exchange.answer);
    return ctl_exit::failed;
  }
  std::printf("%s\n", value->c_str());
  return ctl_exit::ok;
}

int toggle(const CtlCommand& command) {
  const Exchange exchange = ask(command.socketPath, "status");
  if (!exchange.answer) return tellProblem(exchange.problem);
  const nlohmann::json json = nlohmann::json::parse(*exchange.answer, nullptr, false);
  if (!json.is_object() || !json.contains("enabled") || !json["enabled"].is_boolean()) {
    sayError("an answer this version cannot read: " + *exchange.answer);
    return ctl_exit::failed;
  }
  const bool on = !json["enabled"].get<bool>();
  const Exchange changed = ask(command.socketPath, on ? "set enabled on" : "set enabled off");
  if (!changed.answer) return tellProblem(changed.problem);
  const int result = tellChange(*changed.answer);
  if (result == ctl_exit::ok) std::printf("TouchMute is %s\n", on ? "on" : "off");
  return result;
}

int request(const CtlCommand& command) {
  const Exchange exchange = ask(command.socketPath, command.request);
  if (!exchange.answer) return tellProblem(exchange.problem);
  const nlohmann::json json = nlohmann::json::parse(*exchange.answer, nullptr, false);
  // A reload's answer says what was wrong with the file, if anything, where.
  if (command.request == "reload" && json.is_object() && json.contains("error")) {
    sayError("the settings file was not read, and the settings in force stay: " +
             json.value("error", std::string()));
    return ctl_exit::failed;
  }
  const int result = tellChange(*exchange.answer);
  if (result == ctl_exit::ok && command.request.starts_with("test ") && json.is_object()) {
    std::printf(
        "A typing window is open for %s, as if you had pressed a key: tap or click the "
        "touchpad now, and it is ignored.\n",
        windowText(json.value("windowMs", std::int64_t{0})).c_str());
  }
  if (result == ctl_exit::ok && command.request == "reload")
    std::printf("The settings file was read again.\n");
  return result;
}

int devices(const CtlCommand& command) {
  const Exchange exchange = ask(command.socketPath, "devices");
  if (!exchange.answer) return tellProblem(exchange.problem);
  const std::optional<std::string> text = formatDevices(*exchange.answer);
  if (!text) {
    sayError("an answer this version cannot read: " + *exchange.answer);
    return ctl_exit::failed;
  }
  std::fputs(text->c_str(), stdout);
  return ctl_exit::ok;
}

// The command run while the daemon holds the guard off: the hold is this connection, kept open
// until the command ends. Nothing runs when the hold is not granted.
int hold(const CtlCommand& command) {
  int result = ctl_exit::failed;
  std::string error;
  const ControlReach reach = askDaemon(
      command.socketPath, "hold " + holdNameFor(command.held.front()),
      [&](std::string_view line) {
        const nlohmann::json json = nlohmann::json::parse(line, nullptr, false);
        if (!json.is_object() || json.value("ok", nlohmann::json()) != true) {
          sayError("touchmuted refused: " +
                   setAnswerError(line).value_or("an answer this version cannot read"));
          return false;
        }
        std::string failure;
        result = runCommand(command.held, failure);
        if (!failure.empty()) sayError(failure);
        return false;
      },
      error);
  // A close before any answer is a failure of its own.
  if (reach == ControlReach::ok) return result;
  return tellProblem(reachProblem(reach, command.socketPath, error));
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  std::string error;
  const std::optional<CtlCommand> command = parseCtlArguments(arguments, error);
  if (!command) {
    sayError(error);
    return ctl_exit::usage;
  }
  switch (command->verb) {
    case CtlCommand::Verb::version:
      std::printf("touchmutectl %s\n", TOUCHMUTE_VERSION);
      return ctl_exit::ok;
    case CtlCommand::Verb::help:
      std::fputs(ctlHelp(command->topic).value_or("").c_str(), stdout);
      return ctl_exit::ok;
    case CtlCommand::Verb::show:
      return show(*command);
    case CtlCommand::Verb::toggle:
      return toggle(*command);
    case CtlCommand::Verb::monitor:
      return streamMonitor(*command, stdout, [] {
        ::sleep(1);
        return true;
      });
    case CtlCommand::Verb::devices:
      return devices(*command);
    case CtlCommand::Verb::doctor:
      return runDoctor(command->socketPath, systemDoctorProbes(), stdout);
    case CtlCommand::Verb::hold:
      return hold(*command);
    case CtlCommand::Verb::request:
      break;
  }
  if (command->request == "status") return status(*command);
  return request(*command);
}
