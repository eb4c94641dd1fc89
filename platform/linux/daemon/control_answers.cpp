#include "platform/linux/daemon/control_answers.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <optional>

#include <nlohmann/json.hpp>

#include "platform/linux/daemon/control_protocol.h"
#include "platform/linux/daemon/settings_file.h"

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

ControlAnswers::ControlAnswers(const Log& log, SettingsKeeper& settings, FramePipeline& pipeline,
                               const Keyboards& keyboards, std::function<const PadLifecycle*()> pad)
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
    // The stage as a word for scripts; what it waits for, or why it failed, as words of their
    // own for people; the next try's time apart.
    const std::optional<std::int64_t> retry = pad->retryDueUs();
    json["touchpad"] = {
        {"name", pad->info().name},
        {"devnode", pad->info().devnode},
        {"grabbed", pipeline_.filtering()},
        {"clone", pad->clone() != nullptr ? pad->clone()->devnode() : std::string()},
        {"state", PadLifecycle::stageWord(pad->stage())},
        {"reason", pad->grabbed() ? nlohmann::json(nullptr) : nlohmann::json(pad->stageText(now))},
        {"retryInMs", retry ? nlohmann::json(std::max<std::int64_t>(0, *retry - now) / 1000)
                            : nlohmann::json(nullptr)}};
  } else {
    json["touchpad"] = nullptr;
  }
  const DeviceChoice& choice = settings_.devices();
  json["touchpadChosen"] =
      choice.touchpad.empty() ? nlohmann::json(nullptr) : nlohmann::json(choice.touchpad);
  json["leftOutKeyboard"] = choice.leftOutKeyboard.empty() ? nlohmann::json(nullptr)
                                                           : nlohmann::json(choice.leftOutKeyboard);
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

std::string ControlAnswers::devicesJson() const {
  nlohmann::ordered_json json;
  json["devices"] = nlohmann::json::array();
  if (routing_ != nullptr) {
    const std::vector<DeviceInfo> present = routing_->present();
    for (const DeviceRouting::SeenDevice& d : routing_->survey(present)) {
      nlohmann::ordered_json device{
          {"kind", d.kind}, {"name", d.info->name}, {"devnode", d.info->devnode}, {"used", d.used}};
      if (!d.used) device["why"] = d.why;
      json["devices"].push_back(std::move(device));
    }
  }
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
      if (request->name == "touchpad" || request->name == "leftOutKeyboard") {
        DeviceChoice choice = settings_.devices();
        (request->name == "touchpad" ? choice.touchpad : choice.leftOutKeyboard) = request->value;
        const std::string unsaved = settings_.setDevices(choice);
        nlohmann::ordered_json answer{{"ok", true}};
        if (!unsaved.empty()) {
          answer["saved"] = false;
          answer["saveError"] = unsaved;
        }
        return ControlAnswer{dumped(answer), false};
      }
      touchpad::TouchpadSettings changed = settings_.settings();
      if (!applySetting(*request, changed, error)) return failure(error);
      const std::string unsaved = settings_.set(changed);
      if (!unsaved.empty()) {
        // The change holds until the daemon stops: the caller must hear it was not kept.
        return ControlAnswer{
            dumped(nlohmann::ordered_json{{"ok", true}, {"saved", false}, {"saveError", unsaved}}),
            false};
      }
      return ControlAnswer{dumped(nlohmann::ordered_json{{"ok", true}}), false};
    }
    case ControlRequest::Kind::reload: {
      const std::string problem = settings_.reload();
      if (!problem.empty()) return failure(problem);
      return ControlAnswer{dumped(nlohmann::ordered_json{{"ok", true}}), false};
    }
    case ControlRequest::Kind::test: {
      const std::optional<std::int64_t> ms = parseWindow(request->value);
      if (!ms) return failure(std::string("test takes ") + windowLengthRule);
      log_.info("a typing window opened by request, for " + windowText(*ms));
      pipeline_.openWindow(*ms * 1000);
      return ControlAnswer{dumped(nlohmann::ordered_json{{"ok", true}, {"windowMs", *ms}}), false};
    }
    case ControlRequest::Kind::devices:
      return ControlAnswer{devicesJson(), false};
  }
  return failure("unknown request");
}

}  // namespace touchmute::daemon
