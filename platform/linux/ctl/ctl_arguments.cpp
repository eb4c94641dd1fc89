/*
 * Turns the command line into a CtlCommand and builds the help and error texts. Parsing runs in
 * two passes: the first takes out the general options and sorts the rest into words before and
 * after "--", the second picks the command by its first word and checks what follows. Most
 * commands become a line for the daemon in the request field, while the verb says how its answer
 * is to be used. The command table feeds the parser, the help and the spelling hints alike, so a
 * command needs both a row there and a branch in the parser.
 */
#include "platform/linux/ctl/ctl_arguments.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "platform/linux/daemon/settings_file.h"

namespace touchmute::daemon {

namespace {

struct CommandHelp {
  const char* name;
  const char* synopsis;
  const char* summary;
};

// The order here is the order of the help listing, and it also settles ties between equally near
// names in nearestCommand. The array size has to be changed together with the rows.
constexpr std::array<CommandHelp, 17> commands{{
    {"status", "status [--json]",
     "whether TouchMute is filtering, its settings, devices, counters"},
    {"on", "on", "turn TouchMute on"},
    {"off", "off", "turn TouchMute off"},
    {"enabled", "enabled [on|off]", "show or set whether TouchMute is on"},
    {"toggle", "toggle", "turn TouchMute on if it is off, off if it is on"},
    {"window", "window [LENGTH]", "show or set the typing window: 100ms to 10s (500ms, 1.5s, 750)"},
    {"freeze", "freeze [on|off]", "show or set whether the cursor also freezes while typing"},
    {"block-scroll", "block-scroll [on|off]",
     "show or set whether scrolls and gestures are also ignored while typing"},
    {"test", "test [LENGTH]", "open a typing window now (5 s unless given), to try a tap"},
    {"monitor", "monitor [--json] [--follow]", "print one line per decision until interrupted"},
    {"reload", "reload", "read the settings file again, and say what is wrong with it"},
    {"devices", "devices", "the touchpads and keyboards touchmuted sees, and which it uses"},
    {"touchpad", "touchpad [NAME | --built-in]",
     "show or choose the touchpad to guard, by its name in `touchmutectl devices`"},
    {"leave-out", "leave-out [KEYBOARD | --none]",
     "show or choose one keyboard whose keys open no window (a foot pedal, a macro pad)"},
    {"doctor", "doctor", "check each link from the service to the panel, and say what to fix"},
    {"hold", "hold [--] COMMAND [ARGS...]", "run COMMAND with TouchMute held off until it exits"},
    {"help", "help [COMMAND]", "this text, or one command's"},
}};

// The settings' own names, as status --json and the settings file spell them, work as commands
// too, so a user who reads one form can type it.
constexpr std::array<std::pair<const char*, const char*>, 4> aliases{{
    {"enabled", "enabled"},
    {"windowMs", "window"},
    {"blockCursor", "freeze"},
    {"blockScroll", "block-scroll"},
}};

// Maps a setting's name to its command, so "windowMs" becomes "window". Other words come back
// unchanged, known or not; findCommand does the check.
std::string_view canonical(std::string_view name) {
  for (const auto& [alias, command] : aliases)
    if (name == alias) return command;
  return name;
}

const CommandHelp* findCommand(std::string_view name) {
  name = canonical(name);
  for (const CommandHelp& c : commands)
    if (name == c.name) return &c;
  return nullptr;
}

// Built by appending: GCC 12 at -O3 warns falsely about "\"" + std::string(...).
std::string quoted(std::string_view word) {
  std::string text;
  text.reserve(word.size() + 2);
  text += '"';
  text += word;
  text += '"';
  return text;
}

std::string tryHelp(std::string_view verb) {
  return std::string("; try \"touchmutectl help ") + std::string(verb) + "\"";
}

// Levenshtein distance with one row kept: after round i, row[j] is the number of edits between the
// first i characters of a and the first j of b. Swapped letters count as two edits, so "stauts" is
// 2 away from "status".
std::size_t editDistance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      // The old value is the next column's diagonal, so it is saved before being overwritten.
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The match is exact: "ON", "1" and "true" give nullopt, which the caller turns into an error.
std::optional<bool> onOff(std::string_view value) {
  if (value == "on") return true;
  if (value == "off") return false;
  return std::nullopt;
}

std::string joined(std::span<const std::string_view> words) {
  std::string text;
  for (const std::string_view w : words) {
    if (!text.empty()) text += ' ';
    text += w;
  }
  return text;
}

}  // namespace

std::optional<std::string> nearestCommand(std::string_view word) {
  std::optional<std::string> best;
  std::size_t bestDistance = 3;  // two slips at most
  for (const CommandHelp& c : commands) {
    const std::size_t d = editDistance(word, c.name);
    // Strictly less, so the first of several equally near commands stays, and a distance of 3 is
    // never accepted.
    if (d < bestDistance) {
      bestDistance = d;
      best = c.name;
    }
  }
  return best;
}

std::optional<std::string> ctlHelp(std::string_view topic) {
  if (!topic.empty()) {
    const CommandHelp* c = findCommand(topic);
    if (c == nullptr) return std::nullopt;
    return std::string("usage: touchmutectl [--socket PATH] ") + c->synopsis + "\n  " + c->summary +
           "\n";
  }
  std::string text =
      "usage: touchmutectl [--socket PATH] COMMAND [ARGS...]\n"
      "       touchmutectl --help | --version\n"
      "commands:\n";
  for (const CommandHelp& c : commands) {
    std::string line = std::string("  ") + c.synopsis;
    // Pads the synopsis to column 32 but leaves at least two spaces. With its indent, the one for
    // leave-out is 31 characters long, so its summary starts at 33 instead of being cut.
    line.resize(std::max<std::size_t>(line.size() + 2, 32), ' ');
    text += line + c.summary + "\n";
  }
  text +=
      "options:\n"
      "  --socket PATH, --socket=PATH  the control socket (default /run/touchmute/control)\n"
      "  -h, --help                    this text, or with a command, that command's\n"
      "  --version                     the version\n"
      "The settings' own names work as commands too: windowMs, blockCursor, blockScroll.\n"
      "See touchmutectl(1).\n";
  return text;
}

std::optional<CtlCommand> parseCtlArguments(std::span<const std::string_view> arguments,
                                            std::string& error) {
  CtlCommand command;
  std::vector<std::string_view> words;
  std::vector<std::string_view> afterDashes;
  bool help = false, dashes = false;
  for (std::size_t at = 0; at < arguments.size(); ++at) {
    const std::string_view arg = arguments[at];
    // After the first "--" nothing is read as an option, not even a second "--". This lets "hold
    // -- make --help" pass --help on to make, where "hold make --help" asks for the help on hold.
    if (dashes) {
      afterDashes.push_back(arg);
    } else if (arg == "--") {
      dashes = true;
    } else if (arg == "--help" || arg == "-h") {
      help = true;
    } else if (arg == "--version") {
      // Returns at once, so arguments after --version are not looked at.
      command.verb = CtlCommand::Verb::version;
      return command;
    } else if (arg == "--socket") {
      if (at + 1 >= arguments.size()) {
        error = "--socket needs a path; try \"touchmutectl --help\"";
        return std::nullopt;
      }
      // The increment also skips the path, which would otherwise be taken as a word in the next
      // round.
      command.socketPath = std::string(arguments[++at]);
    } else if (arg.starts_with("--socket=")) {
      // 9 is the length of "--socket=".
      command.socketPath = std::string(arg.substr(9));
    } else {
      // Options of single commands, such as --json, and unknown options land here as well. The
      // command's own branch accepts or refuses them.
      words.push_back(arg);
    }
  }
  // Reached by "--socket=" with nothing after it, or by an empty argument after --socket.
  if (command.socketPath.empty()) {
    error = "--socket needs a path; try \"touchmutectl --help\"";
    return std::nullopt;
  }
  // Sets the error and returns nullopt, so a caller can report and leave in one return statement.
  const auto unknown = [&](std::string_view verb) {
    error = "unknown command \"" + std::string(verb) + "\"";
    if (const std::optional<std::string> near = nearestCommand(verb))
      error += " (did you mean \"" + *near + "\"?)";
    error += "; try \"touchmutectl --help\"";
    return std::nullopt;
  };
  if (help || (!words.empty() && words[0] == "help")) {
    command.verb = CtlCommand::Verb::help;
    // The topic is the second word in "help window" but the first in "window --help". Without one
    // the topic stays empty, which stands for the whole usage.
    const std::size_t topicAt = !words.empty() && words[0] == "help" ? 1 : 0;
    if (words.size() > topicAt) {
      if (findCommand(words[topicAt]) == nullptr) return unknown(words[topicAt]);
      command.topic = std::string(canonical(words[topicAt]));
    }
    return command;
  }
  if (words.empty()) {
    if (!afterDashes.empty()) return unknown(afterDashes[0]);
    error = "no command given; try \"touchmutectl --help\"";
    return std::nullopt;
  }
  if (findCommand(words[0]) == nullptr) return unknown(words[0]);
  const std::string_view verb = canonical(words[0]);
  // A view into words, which must not grow from here on.
  const std::span<const std::string_view> rest = std::span(words).subspan(1);
  if (!afterDashes.empty() && verb != "hold") {
    error = quoted(verb) + " takes nothing after \"--\"" + tryHelp(verb);
    return std::nullopt;
  }
  // Checks that at most `allowed` words follow the command and names the first one too many:
  // "freeze on off" allows one and complains about "off".
  const auto noMore = [&](std::size_t allowed) {
    if (rest.size() <= allowed) return true;
    error = quoted(verb) + " does not take " + quoted(rest[allowed]) + tryHelp(verb);
    return false;
  };
  // Returns a copy of the command as it stands, so verb, shown, json and follow have to be set
  // before this is called.
  const auto request = [&](std::string line) {
    command.request = std::move(line);
    return command;
  };
  // A switch: its value printed when none is given, set when one is.
  const auto switchCommand = [&](const char* setting) -> std::optional<CtlCommand> {
    if (!noMore(1)) return std::nullopt;
    if (rest.empty()) {
      // There is no request for a single setting: the whole status is asked for, and `shown` names
      // the field to take from it.
      command.verb = CtlCommand::Verb::show;
      command.shown = setting;
      return request("status");
    }
    const std::optional<bool> value = onOff(rest[0]);
    if (!value) {
      error = std::string(verb) + " takes on or off, not \"" + std::string(rest[0]) + "\"" +
              tryHelp(verb);
      return std::nullopt;
    }
    return request(std::string("set ") + setting + (*value ? " on" : " off"));
  };
  // "window 500 ms" arrives as two words, as status prints it.
  const auto length = [&](std::int64_t& ms) {
    const std::string text = joined(rest);
    const std::optional<std::int64_t> parsed = parseWindow(text);
    if (!parsed) {
      error = std::string(verb) + " takes " + windowLengthRule + ", not \"" + text + "\"";
      return false;
    }
    // Written on success alone, so a default the caller put there survives until a length has been
    // parsed.
    ms = *parsed;
    return true;
  };

  if (verb == "status") {
    if (rest.size() == 1 && rest[0] == "--json") {
      command.json = true;
    } else if (!noMore(0)) {
      return std::nullopt;
    }
    return request("status");
  }
  if (verb == "on" || verb == "off") {
    if (!noMore(0)) return std::nullopt;
    return request(verb == "on" ? "set enabled on" : "set enabled off");
  }
  if (verb == "toggle") {
    if (!noMore(0)) return std::nullopt;
    // The new value depends on the current one, so the request just reads the status; the verb
    // marks that a change has to follow.
    command.verb = CtlCommand::Verb::toggle;
    return request("status");
  }
  if (verb == "window") {
    if (rest.empty()) {
      command.verb = CtlCommand::Verb::show;
      command.shown = "windowMs";
      return request("status");
    }
    std::int64_t ms = 0;
    if (!length(ms)) return std::nullopt;
    return request("set windowMs " + std::to_string(ms));
  }
  if (verb == "enabled") return switchCommand("enabled");
  if (verb == "freeze") return switchCommand("blockCursor");
  if (verb == "block-scroll") return switchCommand("blockScroll");
  if (verb == "test") {
    // Five seconds, in milliseconds, when no length is given. "test 2s" replaces it with the
    // parsed value.
    std::int64_t ms = 5000;
    if (!rest.empty() && !length(ms)) return std::nullopt;
    return request("test " + std::to_string(ms));
  }
  if (verb == "monitor") {
    // The options may come in any order and may be repeated.
    for (const std::string_view option : rest) {
      if (option == "--json") {
        command.json = true;
      } else if (option == "--follow" || option == "-f") {
        command.follow = true;
      } else {
        error = quoted("monitor") + " does not take " + quoted(option) + tryHelp(verb);
        return std::nullopt;
      }
    }
    command.verb = CtlCommand::Verb::monitor;
    return request("monitor");
  }
  if (verb == "reload") {
    if (!noMore(0)) return std::nullopt;
    return request("reload");
  }
  // A device's name, with its spaces; the option alone takes the choice back.
  const auto deviceChoice = [&](const char* shown, const char* setting, std::string_view none) {
    if (rest.empty()) {
      command.verb = CtlCommand::Verb::show;
      command.shown = shown;
      return request("status");
    }
    // The words are joined again, so a name with spaces needs no quotes: "touchpad My Pad" becomes
    // "set touchpad My Pad". The `none` option sends the setting without a value instead, as in
    // "set touchpad".
    const std::string name = joined(rest);
    return request(std::string("set ") + setting + (name == none ? "" : " " + name));
  };
  if (verb == "touchpad")
    return std::optional(deviceChoice("touchpadChosen", "touchpad", "--built-in"));
  if (verb == "leave-out")
    return std::optional(deviceChoice("leftOutKeyboard", "leftOutKeyboard", "--none"));
  if (verb == "devices") {
    if (!noMore(0)) return std::nullopt;
    command.verb = CtlCommand::Verb::devices;
    return request("devices");
  }
  if (verb == "doctor") {
    if (!noMore(0)) return std::nullopt;
    command.verb = CtlCommand::Verb::doctor;
    return request("status");
  }
  // hold
  std::vector<std::string_view> held(rest.begin(), rest.end());
  // Words before "--" come first and the dashes themselves are dropped: "hold nice -- ls -l" runs
  // nice with ls and -l.
  held.insert(held.end(), afterDashes.begin(), afterDashes.end());
  if (held.empty()) {
    error = "\"hold\" needs a command to run" + tryHelp(verb);
    return std::nullopt;
  }
  // The request stays empty here, unlike for the commands above that talk to the daemon.
  command.verb = CtlCommand::Verb::hold;
  // Copied into strings, because the views point into the caller's arguments.
  for (const std::string_view word : held) command.held.emplace_back(word);
  return command;
}

}  // namespace touchmute::daemon
