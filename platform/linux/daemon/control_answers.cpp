#include "platform/linux/daemon/control_answers.h"

#include <algorithm>
#include <optional>

#include <nlohmann/json.hpp>

#include "platform/linux/daemon/control_protocol.h"
#include "platform/linux/daemon/printable_name.h"
#include "platform/linux/daemon/settings_file.h"

namespace touchmute::daemon {

namespace {

std::string dumped(const nlohmann::ordered_json& json) {
  return json.dump();
}

// "2 clicks swallowed, 1 contact hidden"
std::string decisions(const touchpad::FilterCounters& c) {
  std::string text;
  const auto add = [&](std::uint64_t n, const char* one, const char* many) {
    if (n == 0) return;
    if (!text.empty()) text += ", ";
    text += std::to_string(n) + " " + (n == 1 ? one : many);
  };
  add(c.pressesSwallowed, "click swallowed", "clicks swallowed");
  add(c.contactsHidden, "contact hidden", "contacts hidden");
  add(c.contactsPalmed, "contact palmed", "contacts palmed");
  return text;
}

}  // namespace

ControlAnswers::ControlAnswers(const Log& log, SettingsKeeper& settings, FramePipeline& pipeline,
                               const Keyboards& keyboards, Holds& holds,
                               std::function<const PadLifecycle*()> pad)
    : log_(log),
      settings_(settings),
      pipeline_(pipeline),
      keyboards_(keyboards),
      holds_(holds),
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
  waiting_.pressesSwallowed += counts->pressesSwallowed - reported_.pressesSwallowed;
  waiting_.contactsHidden += counts->contactsHidden - reported_.contactsHidden;
  waiting_.contactsPalmed += counts->contactsPalmed - reported_.contactsPalmed;
  reported_ = *counts;
  if (!reportAtUs_) reportAtUs_ = (timeUs / decisionReportUs + 1) * decisionReportUs;
}

void ControlAnswers::deadlineReached(std::int64_t timeUs) {
  if (!reportAtUs_ || timeUs < *reportAtUs_) return;
  reportAtUs_.reset();
  say(decisions(waiting_));
  waiting_ = {};
}

std::string ControlAnswers::statusJson(const Peer& peer) const {
  const touchpad::TouchpadSettings& s = settings_.settings();
  const std::int64_t now = pipeline_.now();
  nlohmann::ordered_json json;
  json["enabled"] = s.enabled;
  json["windowMs"] = s.windowMs;
  json["blockScroll"] = s.blockScroll;
  json["blockCursor"] = s.blockCursor;
  json["held"] = holds_.active();
  if (peer.root()) {
    json["windowOpen"] = s.enabled && !holds_.active() && pipeline_.typing().windowOpen(now);
    json["holds"] = nlohmann::json::array();
    for (const Holds::Hold& hold : holds_.all())
      json["holds"].push_back(
          {{"name", hold.name}, {"uid", hold.holder.uid}, {"pid", hold.holder.pid}});
  }
  if (const PadLifecycle* pad = pad_()) {
    // The stage as a word for scripts; what it waits for, or why it failed, as words of their
    // own for people; the next try's time apart.
    const std::optional<std::int64_t> retry = pad->retryDueUs();
    json["touchpad"] = {
        {"name", pad->info().shownName},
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
  // As a member typed them: shown printable, like the devices' own names.
  json["touchpadChosen"] = choice.touchpad.empty() ? nlohmann::json(nullptr)
                                                   : nlohmann::json(printableName(choice.touchpad));
  json["leftOutKeyboard"] = choice.leftOutKeyboard.empty()
                                ? nlohmann::json(nullptr)
                                : nlohmann::json(printableName(choice.leftOutKeyboard));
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
      nlohmann::ordered_json device{{"kind", d.kind},
                                    {"name", d.info->shownName},
                                    {"devnode", d.info->devnode},
                                    {"used", d.used}};
      if (!d.used) device["why"] = d.why;
      json["devices"].push_back(std::move(device));
    }
  }
  return dumped(json);
}

ControlAnswer ControlAnswers::handle(std::string_view line, const Peer& peer) {
  const auto failure = [](const std::string& error) {
    return ControlAnswer::once(errorAnswer(error));
  };
  std::string error;
  const std::optional<ControlRequest> request = parseControlRequest(line, error);
  if (!request) return failure(error);
  switch (request->kind) {
    case ControlRequest::Kind::status:
      return ControlAnswer::once(statusJson(peer));
    case ControlRequest::Kind::monitor: {
      const PadLifecycle* pad = pad_();
      return ControlAnswer::monitor("monitoring " +
                                    (pad ? pad->info().shownName : std::string("(no touchpad)")));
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
        return ControlAnswer::once(dumped(answer));
      }
      touchpad::TouchpadSettings changed = settings_.settings();
      if (!applySetting(*request, changed, error)) return failure(error);
      const std::string unsaved = settings_.set(changed);
      if (!unsaved.empty()) {
        // The change holds until the daemon stops: the caller must hear it was not kept.
        return ControlAnswer::once(
            dumped(nlohmann::ordered_json{{"ok", true}, {"saved", false}, {"saveError", unsaved}}));
      }
      return ControlAnswer::once(dumped(nlohmann::ordered_json{{"ok", true}}));
    }
    case ControlRequest::Kind::reload: {
      const std::string problem = settings_.reload();
      if (!problem.empty()) return failure(problem);
      return ControlAnswer::once(dumped(nlohmann::ordered_json{{"ok", true}}));
    }
    case ControlRequest::Kind::test: {
      const std::optional<std::int64_t> ms = parseWindow(request->value);
      if (!ms) return failure(std::string("test takes ") + windowLengthRule);
      log_.info("a typing window opened by request, for " + windowText(*ms));
      pipeline_.openWindow(*ms * 1000);
      return ControlAnswer::once(dumped(nlohmann::ordered_json{{"ok", true}, {"windowMs", *ms}}));
    }
    case ControlRequest::Kind::devices:
      return ControlAnswer::once(devicesJson());
    case ControlRequest::Kind::hold:
      return ControlAnswer::holding(dumped({{"ok", true}, {"hold", request->name}}),
                                    holds_.take(request->name, peer));
  }
  return failure("unknown request");
}

}  // namespace touchmute::daemon
