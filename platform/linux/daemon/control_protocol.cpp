#include "platform/linux/daemon/control_protocol.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

#include "menu/status_menu.h"
#include "platform/linux/daemon/settings_file.h"

namespace touchmute::daemon {

namespace {

std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> result;
  while (!line.empty()) {
    const auto start = line.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos) break;
    line.remove_prefix(start);
    const auto end = line.find_first_of(" \t\r\n");
    result.push_back(line.substr(0, end));
    if (end == std::string_view::npos) break;
    line.remove_prefix(end);
  }
  return result;
}

std::optional<bool> onOff(std::string_view value) {
  if (value == "on") return true;
  if (value == "off") return false;
  return std::nullopt;
}

}  // namespace

std::optional<ControlRequest> parseControlRequest(std::string_view line, std::string& error) {
  const std::vector<std::string_view> parts = words(line);
  if (parts.size() == 1 && parts[0] == "status") return ControlRequest{};
  if (parts.size() == 1 && parts[0] == "monitor")
    return ControlRequest{ControlRequest::Kind::monitor, {}, {}};
  if (parts.size() == 3 && parts[0] == "set")
    return ControlRequest{ControlRequest::Kind::set, std::string(parts[1]), std::string(parts[2])};
  if (parts.size() == 2 && parts[0] == "hold") {
    if (isHoldName(parts[1]))
      return ControlRequest{ControlRequest::Kind::hold, std::string(parts[1]), {}};
    error = "a hold's name is 1 to 32 letters, digits, dots, dashes or underscores";
    return std::nullopt;
  }
  error = "unknown request";
  return std::nullopt;
}

namespace {
constexpr std::size_t holdNameMax = 32;
bool holdNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '-';
}
}  // namespace

bool isHoldName(std::string_view name) {
  return !name.empty() && name.size() <= holdNameMax &&
         std::all_of(name.begin(), name.end(), holdNameCharacter);
}

std::string holdNameFor(std::string_view program) {
  if (const auto slash = program.rfind('/'); slash != std::string_view::npos)
    program.remove_prefix(slash + 1);
  std::string name;
  for (const char c : program)
    if (holdNameCharacter(c) && name.size() < holdNameMax) name.push_back(c);
  return name.empty() ? "command" : name;
}

bool applySetting(const ControlRequest& request, touchpad::TouchpadSettings& settings,
                  std::string& error) {
  if (request.name == "windowMs") {
    std::int64_t ms = 0;
    for (const char c : request.value) {
      if (c < '0' || c > '9' || ms > 100000) {
        ms = -1;
        break;
      }
      ms = ms * 10 + (c - '0');
    }
    if (request.value.empty() || !isWindowChoice(ms)) {
      error = "windowMs takes one of 250, 400, 500, 750, 1000, 1500, 2000, 3000, 5000, 7500, 10000";
      return false;
    }
    settings.windowMs = ms;
    return true;
  }
  bool* target = request.name == "enabled"       ? &settings.enabled
                 : request.name == "blockScroll" ? &settings.blockScroll
                 : request.name == "blockCursor" ? &settings.blockCursor
                                                 : nullptr;
  if (target == nullptr) {
    error = "unknown setting " + request.name;
    return false;
  }
  const std::optional<bool> value = onOff(request.value);
  if (!value) {
    error = request.name + " takes on or off";
    return false;
  }
  *target = *value;
  return true;
}

std::optional<CtlCommand> parseCtlArguments(std::span<const std::string_view> arguments,
                                            std::string& error) {
  CtlCommand command;
  std::size_t at = 0;
  while (at < arguments.size() && arguments[at] == "--socket") {
    if (at + 1 >= arguments.size()) {
      error = "--socket needs a path";
      return std::nullopt;
    }
    command.socketPath = std::string(arguments[at + 1]);
    at += 2;
  }
  const std::span<const std::string_view> rest = arguments.subspan(at);
  if (rest.empty()) {
    error = "no command given";
    return std::nullopt;
  }
  const std::string_view verb = rest[0];
  const auto expectCount = [&](std::size_t count, const char* form) {
    if (rest.size() == count) return true;
    error = std::string("usage: touchmutectl ") + form;
    return false;
  };
  const auto switchRequest = [&](const char* name, const char* form) -> std::optional<CtlCommand> {
    if (!expectCount(2, form)) return std::nullopt;
    const std::optional<bool> value = onOff(rest[1]);
    if (!value) {
      error = std::string(verb) + " takes on or off, not \"" + std::string(rest[1]) + "\"";
      return std::nullopt;
    }
    command.request = std::string("set ") + name + (*value ? " on" : " off");
    return command;
  };
  if (verb == "status") {
    if (rest.size() == 2 && rest[1] == "--json") {
      command.json = true;
    } else if (!expectCount(1, "status [--json]")) {
      return std::nullopt;
    }
    command.request = "status";
    return command;
  }
  if (verb == "on" || verb == "off") {
    if (!expectCount(1, verb == "on" ? "on" : "off")) return std::nullopt;
    command.request = verb == "on" ? "set enabled on" : "set enabled off";
    return command;
  }
  if (verb == "window") {
    if (!expectCount(2, "window LENGTH")) return std::nullopt;
    const std::optional<std::int64_t> ms = parseWindow(rest[1]);
    if (!ms) {
      error = "window takes one of 250ms 400ms 500ms 750ms 1s 1.5s 2s 3s 5s 7.5s 10s, not \"" +
              std::string(rest[1]) + "\"";
      return std::nullopt;
    }
    command.request = "set windowMs " + std::to_string(*ms);
    return command;
  }
  if (verb == "freeze") return switchRequest("blockCursor", "freeze on|off");
  if (verb == "block-scroll") return switchRequest("blockScroll", "block-scroll on|off");
  if (verb == "monitor") {
    if (!expectCount(1, "monitor")) return std::nullopt;
    command.request = "monitor";
    command.stream = true;
    return command;
  }
  if (verb == "hold") {
    if (rest.size() < 3 || rest[1] != "--" || rest[2].empty()) {
      error = "usage: touchmutectl hold -- COMMAND [ARG]...";
      return std::nullopt;
    }
    command.held.assign(rest.begin() + 2, rest.end());
    command.request = "hold " + holdNameFor(rest[2]);
    return command;
  }
  error = "unknown command \"" + std::string(verb) + "\"";
  return std::nullopt;
}

std::optional<std::string> formatStatus(std::string_view statusJson) {
  const nlohmann::json status = nlohmann::json::parse(statusJson, nullptr, false);
  if (!status.is_object() || !status.contains("enabled")) return std::nullopt;
  try {
    const auto onWord = [](bool on) { return on ? "on" : "off"; };
    std::string text;
    text += std::string("enabled: ") + (status.at("enabled").get<bool>() ? "yes" : "no") + "\n";
    // A hold, and who holds (told to root alone).
    if (status.value("held", false)) {
      std::string holders;
      for (const auto& hold : status.value("holds", nlohmann::json::array()))
        holders += (holders.empty() ? " by " : ", ") + hold.at("name").get<std::string>() +
                   " (uid " + std::to_string(hold.at("uid").get<std::int64_t>()) + ", pid " +
                   std::to_string(hold.at("pid").get<std::int64_t>()) + ")";
      text += "held off: yes" + holders + "\n";
    }
    // Whether the window is open now changes with each key: root alone is told.
    text += "window: " + delayTitle(status.at("windowMs").get<std::int64_t>());
    if (status.contains("windowOpen"))
      text += status.at("windowOpen").get<bool>() ? " (open now)" : " (closed now)";
    text += "\n";
    text += std::string("freeze cursor: ") + onWord(status.at("blockCursor").get<bool>()) + "\n";
    text += std::string("block scroll: ") + onWord(status.at("blockScroll").get<bool>()) + "\n";
    const nlohmann::json& pad = status.at("touchpad");
    if (pad.is_null()) {
      text += "touchpad: none found\n";
    } else {
      // The daemon's own words for where the pad is in its life; older daemons only said
      // whether it was grabbed.
      const std::string state = pad.contains("state")           ? pad.at("state").get<std::string>()
                                : pad.at("grabbed").get<bool>() ? "filtered"
                                                                : "waiting for the pad to be free";
      text += "touchpad: " + pad.at("name").get<std::string>() + " (" +
              pad.at("devnode").get<std::string>() + ", " + state + ")\n";
    }
    const nlohmann::json& keyboards = status.at("keyboards");
    text += "keyboards:";
    if (keyboards.empty()) text += " none";
    for (const auto& keyboard : keyboards) text += "\n  " + keyboard.get<std::string>();
    text += "\n";
    const nlohmann::json& counters = status.at("counters");
    const auto count = [&](const char* name) {
      return std::to_string(counters.at(name).get<std::uint64_t>());
    };
    text += "frames in=" + count("framesIn") + " out=" + count("framesOut") +
            "; contacts seen=" + count("contactsSeen") + " hidden=" + count("contactsHidden") +
            " palmed=" + count("contactsPalmed") + "; presses seen=" + count("pressesSeen") +
            " swallowed=" + count("pressesSwallowed") + "\n";
    return text;
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

std::string errorAnswer(std::string_view error) {
  return nlohmann::json{{"error", error}}.dump(-1, ' ', false,
                                               nlohmann::json::error_handler_t::replace);
}

std::optional<std::string> answerError(std::string_view answerJson) {
  const nlohmann::json answer = nlohmann::json::parse(answerJson, nullptr, false);
  if (answer.is_object() && answer.contains("error") && answer["error"].is_string())
    return answer["error"].get<std::string>();
  return std::nullopt;
}

std::optional<std::string> setAnswerError(std::string_view answerJson) {
  const nlohmann::json answer = nlohmann::json::parse(answerJson, nullptr, false);
  if (answer.is_object() && answer.value("ok", false)) return std::nullopt;
  return answerError(answerJson).value_or("unexpected answer from touchmuted");
}

}  // namespace touchmute::daemon
