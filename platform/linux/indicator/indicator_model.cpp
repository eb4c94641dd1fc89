/*
 * Keeps one IndicatorState and rebuilds the menu from it after each change. Answers from the
 * daemon enter through show(), user choices through activate() and game changes through
 * setGameRunning(). A daemon setting is not changed locally: the request goes out, and the status
 * asked for afterwards updates the menu. The game hold follows from three facts, a greeted daemon,
 * the user's preference and a running game, so updateHold() runs whenever one of them may have
 * changed.
 */
#include "platform/linux/indicator/indicator_model.h"

namespace touchmute::indicator {

namespace {
// The hold's name, as the daemon's root-only view of holds shows it.
constexpr const char* gameHoldName = "gamemode";
}  // namespace

IndicatorModel::IndicatorModel(DaemonLink& link, LoginItem& login,
                               IndicatorPreferences& preferences, std::string userName)
    : link_(link), login_(login), preferences_(preferences), userName_(std::move(userName)) {
  state_.startAtLogin = login_.enabled();
  state_.offWhileGames = preferences_.offWhileGames();
  // Fills the menu directly, as no onChange callback can be set yet; it starts with the
  // "Connecting" line.
  fillIndicatorMenu(menu_, state_, userName_);
}

void IndicatorModel::refresh() {
  if (asking_) {
    // One flag is enough for any number of changes: three calls while a request is out lead to one
    // more request.
    askAgain_ = true;
    return;
  }
  asking_ = true;
  link_.ask("status", [this](const DaemonAnswer& answer) { onStatus(answer); });
}

void IndicatorModel::daemonGreeted() {
  greeted_ = true;
  refresh();
  updateHold();
}

void IndicatorModel::daemonLost(const DaemonAnswer& answer) {
  greeted_ = false;
  // Dropped along with the connection, so that the next greeting finds no old hold and asks for a
  // new one.
  hold_.reset();
  show(answer);
}

void IndicatorModel::onStatus(const DaemonAnswer& answer) {
  // Cleared first, or the refresh() below would only set askAgain_ again and send nothing.
  asking_ = false;
  show(answer);
  if (onStatus_) onStatus_(state_.status.has_value());
  if (askAgain_) {
    askAgain_ = false;
    refresh();
  }
}

void IndicatorModel::show(const DaemonAnswer& answer) {
  const bool ok = answer.reach == daemon::ControlReach::ok;
  state_.reach = answer.reach;
  state_.error = answer.error;
  // An answer that failed or does not parse also clears the old status, which greys the daemon's
  // items.
  state_.status = ok ? parseDaemonStatus(answer.text) : std::nullopt;
  state_.refusal = ok && !state_.status ? daemonError(answer.text) : std::nullopt;
  rebuild();
}

void IndicatorModel::setGameRunning(bool running) {
  if (running == state_.gameRunning) return;
  state_.gameRunning = running;
  // The rebuild is needed as well: the pause line depends on gameRunning, whether or not a hold
  // was taken.
  updateHold();
  rebuild();
}

void IndicatorModel::updateHold() {
  const bool wanted = greeted_ && state_.offWhileGames && state_.gameRunning;
  if (!wanted) {
    hold_.reset();
    return;
  }
  if (hold_) return;
  // A hold the daemon ends or refuses is asked for again only after the next greeting: a
  // daemon that cannot hold is not called in a loop.
  hold_ = link_.hold(gameHoldName, [this](const DaemonAnswer&) { hold_.reset(); });
}

void IndicatorModel::set(const std::string& name, const std::string& value) {
  // The answer matters only through the status that follows: it shows what the daemon holds.
  link_.ask("set " + name + " " + value, [this](const DaemonAnswer&) { refresh(); });
}

void IndicatorModel::activate(MenuAction action, std::int64_t tag) {
  const auto onOff = [](bool on) { return std::string(on ? "on" : "off"); };
  // The toggles send the opposite of the last reported value, so without a status there is nothing
  // to invert and no request is sent.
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
      // Read back rather than assumed, because setEnabled can fail.
      state_.startAtLogin = login_.enabled();
      rebuild();
      return;
    case MenuAction::toggleGameHold:
      // Changed before updateHold(), which reads it: switching this off during a game releases the
      // hold at once.
      state_.offWhileGames = !state_.offWhileGames;
      preferences_.setOffWhileGames(state_.offWhileGames);
      updateHold();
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
