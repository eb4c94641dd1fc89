/*
 * Reads the daemon's JSON answers into values the indicator can use. Both functions parse without
 * throwing and turn down anything but a JSON object. parseDaemonStatus insists on the settings and
 * lets the rest be absent, while daemonError picks out an error text.
 */
#include "platform/linux/indicator/daemon_status.h"

#include <nlohmann/json.hpp>

namespace touchmute::indicator {

std::optional<DaemonStatus> parseDaemonStatus(std::string_view json) {
  // With exceptions off, malformed text gives a discarded value, which is_object() turns down
  // together with arrays and bare numbers.
  const nlohmann::json status = nlohmann::json::parse(json, nullptr, false);
  if (!status.is_object()) return std::nullopt;
  try {
    DaemonStatus result;
    // at() throws when a key is missing and get() when its type is wrong; either way the catch
    // below rejects the whole status.
    result.settings.enabled = status.at("enabled").get<bool>();
    result.settings.windowMs = status.at("windowMs").get<std::int64_t>();
    result.settings.blockScroll = status.at("blockScroll").get<bool>();
    result.settings.blockCursor = status.at("blockCursor").get<bool>();
    if (const auto pad = status.find("touchpad"); pad != status.end() && pad->is_object()) {
      result.hasTouchpad = true;
      result.touchpadGrabbed = pad->value("grabbed", false);
      result.touchpadName = pad->value("name", std::string());
      // The daemon's words for what the pad waits for; "state" is a word for scripts, and was
      // the sentence itself in older daemons.
      const auto reason = pad->find("reason");
      result.touchpadState = reason != pad->end() && reason->is_string()
                                 ? reason->get<std::string>()
                                 : pad->value("state", std::string());
    }
    // value() covers only a missing key: "held": "yes" throws and rejects the status, while
    // "touchpad": null merely leaves hasTouchpad false.
    result.held = status.value("held", false);
    if (const auto counters = status.find("counters");
        counters != status.end() && counters->is_object()) {
      result.clicksSwallowed = counters->value("pressesSwallowed", std::uint64_t{0});
      result.contactsHidden = counters->value("contactsHidden", std::uint64_t{0});
    }
    return result;
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

std::optional<std::string> daemonError(std::string_view json) {
  const nlohmann::json answer = nlohmann::json::parse(json, nullptr, false);
  if (!answer.is_object()) return std::nullopt;
  const auto error = answer.find("error");
  if (error == answer.end() || !error->is_string()) return std::nullopt;
  return error->get<std::string>();
}

}  // namespace touchmute::indicator
