#include "platform/linux/daemon/control_answers.h"

#include <cinttypes>
#include <cstdio>
#include <optional>

#include <nlohmann/json.hpp>

#include "platform/linux/daemon/control_protocol.h"

namespace touchmute::daemon {

namespace {

std::string seconds(std::int64_t timeUs) {
  char text[32];
  std::snprintf(text, sizeof text, "%" PRId64 ".%06" PRId64, timeUs / 1'000'000,
                timeUs % 1'000'000);
  return text;
}

// Names from devices may be cut inside a UTF-8 sequence (usbhid cuts at 128 bytes, and any
// uinput user picks its own): they go out with U+FFFD in place of what is not UTF-8.
std::string dumped(const nlohmann::ordered_json& json) {
  return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

ControlAnswers::ControlAnswers(const Log& log, SettingsKeeper& settings,
                               const FramePipeline& pipeline, const Keyboards& keyboards,
                               std::function<const PadLifecycle*()> pad)
    : log_(log),
      settings_(settings),
      pipeline_(pipeline),
      keyboards_(keyboards),
      pad_(std::move(pad)) {}

void ControlAnswers::say(std::string_view line) {
  log_.debug(line);
  if (monitor_) monitor_(line);
}

void ControlAnswers::filterStarted() {
  if (const touchpad::FilterCounters* counts = pipeline_.filterCounters()) reported_ = *counts;
}

void ControlAnswers::report(std::int64_t timeUs) {
  const touchpad::FilterCounters* counts = pipeline_.filterCounters();
  if (counts == nullptr) return;
  // Each frame comes here; nearly every one changes none of the three.
  if (counts->pressesSwallowed == reported_.pressesSwallowed &&
      counts->contactsHidden == reported_.contactsHidden &&
      counts->contactsPalmed == reported_.contactsPalmed) {
    reported_ = *counts;
    return;
  }
  const auto tell = [&](std::uint64_t before, std::uint64_t after, const char* what) {
    for (std::uint64_t n = before; n < after; ++n) say(seconds(timeUs) + " " + what);
  };
  tell(reported_.pressesSwallowed, counts->pressesSwallowed, "click swallowed");
  tell(reported_.contactsHidden, counts->contactsHidden, "contact hidden");
  tell(reported_.contactsPalmed, counts->contactsPalmed, "contact palmed");
  reported_ = *counts;
}

std::string ControlAnswers::statusJson() const {
  const touchpad::TouchpadSettings& s = settings_.settings();
  const std::int64_t now = pipeline_.now();
  nlohmann::ordered_json json;
  json["enabled"] = s.enabled;
  json["windowMs"] = s.windowMs;
  json["blockScroll"] = s.blockScroll;
  json["blockCursor"] = s.blockCursor;
  json["windowOpen"] = s.enabled && pipeline_.typing().windowOpen(now);
  if (const PadLifecycle* pad = pad_()) {
    json["touchpad"] = {
        {"name", pad->info().name},
        {"devnode", pad->info().devnode},
        {"grabbed", pipeline_.filtering()},
        {"clone", pad->clone() != nullptr ? pad->clone()->devnode() : std::string()},
        {"state", pad->stageText(now)}};
  } else {
    json["touchpad"] = nullptr;
  }
  json["keyboards"] = nlohmann::json::array();
  for (const std::string& name : keyboards_.names()) json["keyboards"].push_back(name);
  const touchpad::FilterCounters c = pipeline_.counters();
  json["counters"] = {{"framesIn", c.framesIn},
                      {"framesOut", c.framesOut},
                      {"contactsSeen", c.contactsSeen},
                      {"contactsHidden", c.contactsHidden},
                      {"contactsPalmed", c.contactsPalmed},
                      {"pressesSeen", c.pressesSeen},
                      {"pressesSwallowed", c.pressesSwallowed}};
  return dumped(json);
}

ControlAnswer ControlAnswers::handle(std::string_view line) {
  const auto failure = [](const std::string& error) {
    return ControlAnswer{errorAnswer(error), false};
  };
  std::string error;
  const std::optional<ControlRequest> request = parseControlRequest(line, error);
  if (!request) return failure(error);
  switch (request->kind) {
    case ControlRequest::Kind::status:
      return ControlAnswer{statusJson(), false};
    case ControlRequest::Kind::monitor: {
      const PadLifecycle* pad = pad_();
      return ControlAnswer{"monitoring " + std::string(pad ? pad->info().name : "(no touchpad)"),
                           true};
    }
    case ControlRequest::Kind::set: {
      touchpad::TouchpadSettings changed = settings_.settings();
      if (!applySetting(*request, changed, error)) return failure(error);
      settings_.set(changed);
      return ControlAnswer{dumped(nlohmann::ordered_json{{"ok", true}}), false};
    }
  }
  return failure("unknown request");
}

}  // namespace touchmute::daemon
