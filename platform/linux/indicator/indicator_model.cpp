/*
 * Runs a loop between menu and daemon: activate sends a request, its answer triggers refresh, and
 * onStatus stores the new status and rebuilds the menu from it. A settings choice does not touch
 * the stored settings itself, so the menu moves only once the daemon reports the new value. The
 * login item is handled locally instead, without a request.
 */
#include "platform/linux/indicator/indicator_model.h"

namespace touchmute::indicator {

IndicatorModel::IndicatorModel(DaemonLink& link, LoginItem& login, std::string userName)
    : link_(link), login_(login), userName_(std::move(userName)) {
  state_.startAtLogin = login_.enabled();
  fillIndicatorMenu(menu_, state_, userName_);
}

void IndicatorModel::refresh() {
  if (asking_) {
    askAgain_ = true;
    return;
  }
  asking_ = true;
  link_.ask("status", [this](const DaemonAnswer& answer) { onStatus(answer); });
}

void IndicatorModel::onStatus(const DaemonAnswer& answer) {
  // Cleared first, or the refresh below would only set askAgain_ and send nothing. Three refreshes
  // during one request lead to one more request, not three.
  asking_ = false;
  state_.reach = answer.reach;
  state_.error = answer.error;
  state_.status =
      answer.reach == daemon::ControlReach::ok ? parseDaemonStatus(answer.text) : std::nullopt;
  rebuild();
  if (askAgain_) {
    askAgain_ = false;
    refresh();
  }
}

// Not held back by asking_. The refresh follows even a failed request, so the menu then shows what
// is wrong.
void IndicatorModel::set(const std::string& name, const std::string& value) {
  // The answer matters only through the status that follows: it shows what the daemon holds.
  link_.ask("set " + name + " " + value, [this](const DaemonAnswer&) { refresh(); });
}

void IndicatorModel::activate(MenuAction action, std::int64_t tag) {
  const auto onOff = [](bool on) { return std::string(on ? "on" : "off"); };
  // Without a status there is no current value to invert, so the settings actions do nothing.
  const DaemonStatus* status = state_.status ? &*state_.status : nullptr;
  switch (action) {
    case MenuAction::toggle:
      if (status) set("enabled", onOff(!status->settings.enabled));
      return;
    case MenuAction::toggleScroll:
      if (status) set("blockScroll", onOff(!status->settings.blockScroll));
      return;
    case MenuAction::toggleCursor:
      if (status) set("blockCursor", onOff(!status->settings.blockCursor));
      return;
    case MenuAction::setWindow:
      if (status && tag != status->settings.windowMs) set("windowMs", std::to_string(tag));
      return;
    case MenuAction::toggleLogin:
      login_.setEnabled(!state_.startAtLogin);
      // Read back rather than assumed, because setEnabled can fail and leave the old state.
      state_.startAtLogin = login_.enabled();
      rebuild();
      return;
    case MenuAction::terminate:
      if (onQuit_) onQuit_();
      return;
    default:
      return;
  }
}

void IndicatorModel::rebuild() {
  fillIndicatorMenu(menu_, state_, userName_);
  if (onChange_) onChange_();
}

}  // namespace touchmute::indicator
