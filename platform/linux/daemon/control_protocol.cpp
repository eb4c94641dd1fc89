/*
 * Turns the text of the control socket into requests and back: a line is split into words, matched
 * against the known request forms, and handed on as a ControlRequest, whose setting can then be
 * applied to a settings object. Failures are reported through the return value, with the reason in
 * `error`. The same hold name rule serves both the parser and the making of a name from a
 * program's path. No state is kept between calls.
 */
#include "platform/linux/daemon/control_protocol.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/linux/daemon/settings_file.h"

namespace touchmute::daemon {

namespace {

// The words are views into `line`, not copies: they are good only while its text lives, and the
// parser relies on this to find a word's offset.
std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> result;
  while (!line.empty()) {
    const auto start = line.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos) break;
    line.remove_prefix(start);
    const auto end = line.find_first_of(" \t\r\n");
    // For the last word `end` is npos, and substr then takes all that is left.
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

// The word count must match exactly, so "status now" is an unknown request. `error` is written
// only on refusal.
std::optional<ControlRequest> parseControlRequest(std::string_view line, std::string& error) {
  const std::vector<std::string_view> parts = words(line);
  if (parts.size() == 1 && parts[0] == "status") return ControlRequest{};
  if (parts.size() == 1 && parts[0] == "monitor")
    return ControlRequest{ControlRequest::Kind::monitor, {}, {}};
  if (parts.size() == 1 && parts[0] == "reload")
    return ControlRequest{ControlRequest::Kind::reload, {}, {}};
  if (parts.size() == 1 && parts[0] == "devices")
    return ControlRequest{ControlRequest::Kind::devices, {}, {}};
  if (parts.size() == 2 && parts[0] == "test")
    return ControlRequest{ControlRequest::Kind::test, {}, std::string(parts[1])};
  // A device's name may hold spaces: for the device choices the value is the rest of the line,
  // and none at all clears the choice.
  if (parts.size() >= 2 && parts[0] == "set" &&
      (parts[1] == "touchpad" || parts[1] == "leftOutKeyboard")) {
    // With "set touchpad  My Pad", the name starts at offset 4 and is 8 long, so the rest starts
    // at 12 and trims to "My Pad", its inner space kept.
    std::string_view rest =
        line.substr(static_cast<std::size_t>(parts[1].data() - line.data()) + parts[1].size());
    const auto start = rest.find_first_not_of(" \t");
    rest = start == std::string_view::npos ? std::string_view() : rest.substr(start);
    while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t' || rest.back() == '\r' ||
                             rest.back() == '\n'))
      rest.remove_suffix(1);
    return ControlRequest{ControlRequest::Kind::set, std::string(parts[1]), std::string(rest)};
  }
  // The value is not checked here but in applySetting.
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

// The empty name needs its own test, since all_of is true of an empty range.
bool isHoldName(std::string_view name) {
  return !name.empty() && name.size() <= holdNameMax &&
         std::all_of(name.begin(), name.end(), holdNameCharacter);
}

// "/usr/bin/my game+" gives "mygame"; a path ending in a slash leaves nothing and gives "command".
// The result always passes isHoldName.
std::string holdNameFor(std::string_view program) {
  if (const auto slash = program.rfind('/'); slash != std::string_view::npos)
    program.remove_prefix(slash + 1);
  std::string name;
  for (const char c : program)
    if (holdNameCharacter(c) && name.size() < holdNameMax) name.push_back(c);
  return name.empty() ? "command" : name;
}

// `settings` changes only when the result is true: the value is checked before anything is
// written.
bool applySetting(const ControlRequest& request, touchpad::TouchpadSettings& settings,
                  std::string& error) {
  if (request.name == "windowMs") {
    const std::optional<std::int64_t> ms = parseWindow(request.value);
    if (!ms) {
      error = std::string("windowMs takes ") + windowLengthRule;
      return false;
    }
    settings.windowMs = *ms;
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

// Indent -1 keeps the JSON on one line, as a protocol of lines needs; the replace handler keeps
// dump from throwing on bytes that are not UTF-8.
std::string errorAnswer(std::string_view error) {
  return nlohmann::json{{"error", error}}.dump(-1, ' ', false,
                                               nlohmann::json::error_handler_t::replace);
}

std::optional<std::string> setAnswerError(std::string_view answerJson) {
  // With exceptions off, text that is not JSON gives a discarded value, which is no object and so
  // ends at the last return.
  const nlohmann::json answer = nlohmann::json::parse(answerJson, nullptr, false);
  if (answer.is_object() && answer.value("ok", false)) return std::nullopt;
  if (answer.is_object() && answer.contains("error") && answer["error"].is_string())
    return answer["error"].get<std::string>();
  return std::string("unexpected answer from touchmuted");
}

}  // namespace touchmute::daemon
