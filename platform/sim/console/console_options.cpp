/*
 * Folds the program's arguments, left to right, into one ConsoleOptions that starts as a real-time
 * run. Flags set a field, and three options also consume the argument after them. Reading stops at
 * the first error or at a request for help or version; in both cases a fresh object is returned,
 * so settings gathered until then are dropped. A repeated option replaces its earlier value.
 */
#include "platform/sim/console/console_options.h"

namespace touchmute::sim {

namespace {

std::optional<InputMonitoring> parseInputMonitoring(std::string_view word) {
  if (word == "granted") return InputMonitoring::granted;
  if (word == "denied") return InputMonitoring::denied;
  if (word == "undetermined") return InputMonitoring::undetermined;
  return std::nullopt;
}

ConsoleOptions failed(std::string error) {
  ConsoleOptions options;
  options.action = ConsoleOptions::Action::error;
  options.error = std::move(error);
  return options;
}

}  // namespace

std::string_view consoleUsage() {
  return "usage: touchmute [--script FILE] [--virtual-time] [--trusted]\n"
         "                 [--input-monitoring granted|denied|undetermined]\n"
         "                 [--bundle PATH] [--tap-refuse] [--tap-refuse-hid] [--login-fail]\n"
         "                 [--echo]\n"
         "       touchmute --help | --version\n"
         "Runs TouchMute on the simulated desktop, reading console commands from FILE or\n"
         "standard input.\n";
}

ConsoleOptions parseConsoleOptions(std::span<const char* const> arguments) {
  ConsoleOptions options;
  options.desktop.virtualTime = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view option = arguments[i] != nullptr ? arguments[i] : "";
    // Whichever comes first wins: an unknown option before `--help` is reported as an error, one
    // after it is never looked at.
    if (option == "--help" || option == "--version") {
      ConsoleOptions answer;
      answer.action =
          option == "--help" ? ConsoleOptions::Action::help : ConsoleOptions::Action::version;
      return answer;
    }
    if (option == "--virtual-time") {
      options.desktop.virtualTime = true;
    } else if (option == "--trusted") {
      options.desktop.trusted = true;
    } else if (option == "--tap-refuse") {
      options.desktop.tapRefuse = true;
    } else if (option == "--tap-refuse-hid") {
      options.desktop.tapRefuseHid = true;
    } else if (option == "--login-fail") {
      options.desktop.loginFail = true;
    } else if (option == "--echo") {
      options.echo = true;
    } else if (option == "--script" || option == "--input-monitoring" || option == "--bundle") {
      // The bound is tested first, so that arguments[i + 1] is not read past the end of the span.
      if (i + 1 == arguments.size() || arguments[i + 1] == nullptr) {
        return failed("option " + std::string(option) + " needs a value");
      }
      // Advancing i keeps the loop from reading the value as an option. The value may itself begin
      // with a dash: `--script --echo` names a script called "--echo" and leaves echo off.
      const std::string_view value = arguments[++i];
      if (option == "--script") {
        options.scriptPath = std::string(value);
      } else if (option == "--bundle") {
        options.desktop.bundlePath = std::string(value);
      } else if (const std::optional<InputMonitoring> access = parseInputMonitoring(value)) {
        options.desktop.inputMonitoring = *access;
      } else {
        return failed("option --input-monitoring takes granted, denied or undetermined, not '" +
                      std::string(value) + "'");
      }
    } else if (option.starts_with("-")) {
      return failed("unknown option '" + std::string(option) + "'");
    } else {
      return failed("unexpected argument '" + std::string(option) + "'");
    }
  }
  return options;
}

}  // namespace touchmute::sim
