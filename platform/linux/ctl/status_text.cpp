#include "platform/linux/ctl/status_text.h"

#include <cstdint>

#include "platform/linux/daemon/control_protocol.h"
#include "platform/linux/daemon/settings_file.h"

namespace touchmute::daemon {

namespace {

const char* onWord(bool on) {
  return on ? "on" : "off";
}

// The pad's state word; older daemons said only whether it was grabbed, or a sentence.
std::string stateWord(const nlohmann::json& pad) {
  const std::string state = pad.value("state", std::string());
  if (state == "grabbed" || state == "waiting-quiet" || state == "retrying" ||
      state == "settling" || state == "awaiting-clone")
    return state;
  if (state == "filtered") return "grabbed";
  return pad.value("grabbed", false) ? "grabbed" : "waiting";
}

std::string padReason(const nlohmann::json& pad) {
  const std::string word = stateWord(pad);
  if (pad.contains("reason") && pad["reason"].is_string() &&
      !pad["reason"].get<std::string>().empty())
    return pad["reason"].get<std::string>();
  if (word == "waiting-quiet") return "waiting for nothing to touch the touchpad";
  if (word == "settling" || word == "awaiting-clone") return "the touchpad's copy is being made";
  if (pad.contains("state") && pad["state"].is_string()) return pad["state"].get<std::string>();
  return "waiting for the pad to be free";
}

}  // namespace

std::optional<StatusVerdict> statusVerdict(const nlohmann::json& status) {
  if (!status.is_object() || !status.contains("enabled") || !status.contains("touchpad"))
    return std::nullopt;
  try {
    const nlohmann::json& pad = status.at("touchpad");
    StatusVerdict verdict;
    if (!status.at("enabled").get<bool>()) {
      verdict.headline = "not filtering: TouchMute is off; turn it on with `touchmutectl on`";
    } else if (status.value("held", false)) {
      verdict.headline =
          "not filtering: paused while a program holds TouchMute off (a game, or "
          "`touchmutectl hold`); it resumes when that program ends";
    } else if (pad.is_null()) {
      verdict.headline = "not filtering: no touchpad found; see `touchmutectl doctor`";
    } else if (stateWord(pad) != "grabbed") {
      verdict.headline = "not filtering: " + padReason(pad) + "; see `touchmutectl doctor`";
    } else {
      verdict.filtering = true;
      verdict.headline = "filtering: " + pad.value("name", "") + " is guarded while you type";
    }
    return verdict;
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

std::optional<std::string> formatStatus(std::string_view statusJson) {
  const nlohmann::json status = nlohmann::json::parse(statusJson, nullptr, false);
  const std::optional<StatusVerdict> verdict = statusVerdict(status);
  if (!verdict) return std::nullopt;
  try {
    std::string text = verdict->headline + "\n";
    text += std::string("enabled: ") + (status.at("enabled").get<bool>() ? "yes" : "no") + "\n";
    // Who holds is told to root alone.
    if (status.value("held", false)) {
      std::string holders;
      for (const auto& hold : status.value("holds", nlohmann::json::array()))
        holders += (holders.empty() ? " by " : ", ") + hold.at("name").get<std::string>() +
                   " (uid " + std::to_string(hold.at("uid").get<std::int64_t>()) + ", pid " +
                   std::to_string(hold.at("pid").get<std::int64_t>()) + ")";
      text += "held off: yes" + holders + "\n";
    }
    text += "window: " + windowText(status.at("windowMs").get<std::int64_t>());
    // Only root is told whether the window is open: to anyone else it would tell when keys fall.
    if (status.contains("windowOpen"))
      text += status.at("windowOpen").get<bool>() ? " (open now)" : " (closed now)";
    text += "\n";
    text += std::string("freeze cursor: ") + onWord(status.at("blockCursor").get<bool>()) + "\n";
    text += std::string("block scroll: ") + onWord(status.at("blockScroll").get<bool>()) + "\n";
    const nlohmann::json& pad = status.at("touchpad");
    if (pad.is_null()) {
      text += "touchpad: none found\n";
    } else {
      const std::string word = stateWord(pad);
      text += "touchpad: " + pad.at("name").get<std::string>() + " (" +
              pad.at("devnode").get<std::string>() + ", " +
              (word == "grabbed" ? std::string("filtered") : padReason(pad)) + ")\n";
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

std::optional<std::string> formatDevices(std::string_view statusJson) {
  const nlohmann::json status = nlohmann::json::parse(statusJson, nullptr, false);
  if (!status.is_object() || !status.contains("devices") || !status["devices"].is_array())
    return std::nullopt;
  try {
    std::string text;
    for (const char* kind : {"touchpad", "keyboard"}) {
      text += std::string(kind) + "s:\n";
      bool any = false;
      for (const nlohmann::json& device : status["devices"]) {
        if (device.value("kind", std::string()) != kind) continue;
        any = true;
        const bool used = device.value("used", false);
        text += std::string(used ? "  used     " : "  skipped  ") +
                device.at("name").get<std::string>() + " (" +
                device.at("devnode").get<std::string>() + ")";
        if (!used) text += ": " + device.value("why", std::string());
        text += "\n";
      }
      if (!any) text += "  none\n";
    }
    return text;
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

std::optional<std::string> formatSetting(std::string_view statusJson, std::string_view name) {
  const nlohmann::json status = nlohmann::json::parse(statusJson, nullptr, false);
  if (!status.is_object() || !status.contains("enabled")) return std::nullopt;
  const auto found = status.find(std::string(name));
  if (found == status.end()) return std::nullopt;
  if (found->is_null()) return std::string(name == "touchpadChosen" ? "the built-in one" : "none");
  if (found->is_string()) return found->get<std::string>();
  if (found->is_boolean()) return std::string(onWord(found->get<bool>()));
  if (found->is_number_integer()) return windowText(found->get<std::int64_t>());
  return std::nullopt;
}

}  // namespace touchmute::daemon
