/*
 * Turns an IndicatorState into what the panel shows, without changing the state or asking the
 * daemon. problemLine decides first: the icon, hover text, description and menu all consult it, so
 * they agree on whether something is wrong. When it returns nullopt, the reach is ok and a status
 * is present, and the code after it relies on that to read the status. pauseLine then tells a
 * guard that is held off from one the user switched off.
 */
#include "platform/linux/indicator/indicator_menu.h"

#include <memory>

#include "menu/status_menu.h"
#include "platform/linux/daemon/settings_file.h"

namespace touchmute::indicator {

using daemon::ControlReach;

namespace {

// A missing reach compares unequal to ok, so this is false before the first answer. A missing
// touchpad does not matter here: the settings can still be changed while problemLine reports one.
bool usable(const IndicatorState& state) {
  return state.reach == ControlReach::ok && state.status;
}

std::string countersLine(const DaemonStatus& status) {
  return "clicks blocked: " + std::to_string(status.clicksSwallowed) +
         ", touches hidden: " + std::to_string(status.contactsHidden);
}

}  // namespace

const char* iconName(IndicatorIcon icon) {
  switch (icon) {
    case IndicatorIcon::on:
      return "touchmute-on-symbolic";
    case IndicatorIcon::off:
      return "touchmute-off-symbolic";
    case IndicatorIcon::problem:
      // Leaves the switch for the return below, which also gives any value outside the enum the
      // problem icon.
      break;
  }
  return "touchmute-problem-symbolic";
}

IndicatorIcon iconFor(const IndicatorState& state) {
  // The user name changes only the wording of a problem, not whether there is one, so an empty one
  // will do here.
  if (problemLine(state, "") || !state.status) return IndicatorIcon::problem;
  // A hold counts as off even though the setting itself stays enabled.
  return state.status->settings.enabled && !state.status->held ? IndicatorIcon::on
                                                               : IndicatorIcon::off;
}

std::optional<std::string> problemLine(const IndicatorState& state, std::string_view userName) {
  if (!state.reach) return std::string("Connecting to touchmuted\u2026");
  switch (*state.reach) {
    case ControlReach::notRunning:
      return std::string("TouchMute is not running: sudo systemctl enable --now touchmute");
    case ControlReach::denied:
      return "Not allowed to use TouchMute: sudo adduser " +
             std::string(userName.empty() ? "$USER" : userName) + " touchmute, then log in again";
    case ControlReach::failed:
      return "Cannot reach TouchMute: " + state.error;
    case ControlReach::ok:
      break;
  }
  // Asked before the missing status: a refusal comes with no status, and would otherwise be
  // reported as an answer that cannot be read.
  if (state.refusal) return "TouchMute is busy: " + *state.refusal;
  if (!state.status) return std::string("touchmuted gave an answer this version cannot read");
  const DaemonStatus& status = *state.status;
  if (!status.hasTouchpad) return std::string("No touchpad found");
  // The daemon's own wording is preferred; the fixed text stands in when it gives none.
  if (!status.touchpadGrabbed) {
    return "Touchpad not filtered yet: " + (status.touchpadState.empty()
                                                ? std::string("waiting for it to be free")
                                                : status.touchpadState);
  }
  return std::nullopt;
}

std::optional<std::string> pauseLine(const IndicatorState& state) {
  // With the setting switched off a hold changes nothing for the user, so no pause is reported and
  // the hover text names the setting instead.
  if (!usable(state) || !state.status->held || !state.status->settings.enabled) return std::nullopt;
  // The status says only that the guard is held, not by whom, so the game is named as the reason
  // when this indicator would be holding for one.
  return std::string(state.gameRunning && state.offWhileGames ? "Paused while a game runs"
                                                              : "Paused by another program");
}

HoverText hoverText(const IndicatorState& state, std::string_view userName) {
  if (const std::optional<std::string> problem = problemLine(state, userName))
    return {"TouchMute \u2014 not working", *problem};
  // problemLine found nothing, so the status is there to dereference.
  const DaemonStatus& status = *state.status;
  if (const std::optional<std::string> pause = pauseLine(state))
    return {"TouchMute \u2014 off", *pause + " \u00b7 " + countersLine(status)};
  if (!status.settings.enabled)
    return {"TouchMute \u2014 off",
            "Lets clicks through while typing \u00b7 " + countersLine(status)};
  return {"TouchMute \u2014 on", "Ignores clicks for " +
                                     daemon::windowText(status.settings.windowMs) +
                                     " after typing \u00b7 " + countersLine(status)};
}

std::string iconDescription(const IndicatorState& state, std::string_view userName) {
  const std::optional<std::string> problem = problemLine(state, userName);
  // Looks for the name at position 0 only: "TouchMute is busy: ..." stays as it is, while "No
  // touchpad found" becomes "TouchMute: No touchpad found".
  if (!problem) return hoverText(state, userName).title;
  // Most problems name TouchMute already.
  return problem->rfind("TouchMute", 0) == 0 ? *problem : "TouchMute: " + *problem;
}

void fillIndicatorMenu(Menu& menu, const IndicatorState& state, std::string_view userName) {
  menu.removeAllItems();
  const std::optional<std::string> problem = problemLine(state, userName);
  const std::optional<std::string> pause = pauseLine(state);
  // At most one line heads the menu, and a problem goes before a pause. It is disabled because it
  // only informs.
  if (problem || pause) {
    menu.addItem(problem ? *problem : *pause, MenuAction::none, "").enabled = false;
    menu.addSeparator();
  }
  // The daemon's switches stay in place while it is away, greyed: the menu keeps its shape,
  // and the line above says what brings them back.
  const bool live = usable(state);
  // Placeholder values while the daemon is away; `live` keeps them from being shown as checked.
  const touchpad::TouchpadSettings settings =
      live ? state.status->settings : touchpad::TouchpadSettings{false, 0, false, false};
  // Adds an item that depends on the daemon: without a usable status it is neither checked nor
  // enabled. The pointer returned lets the delay item receive its submenu.
  const auto daemonItem = [&](const char* title, MenuAction action, bool on) {
    MenuItem& item = menu.addItem(title, action, "");
    item.on = live && on;
    item.enabled = live;
    return &item;
  };
  daemonItem("Ignore Clicks While Typing", MenuAction::toggle, settings.enabled);
  daemonItem("Also Ignore Scrolling & Gestures", MenuAction::toggleScroll, settings.blockScroll);
  daemonItem("Also Freeze Cursor", MenuAction::toggleCursor, settings.blockCursor);
  auto delays = std::make_shared<Menu>();
  // A length set by hand (touchmutectl window 1.2s) that is none of the menu's stands checked
  // in its place among them, so the menu never claims another length.
  const bool handSet = live && !daemon::isWindowChoice(settings.windowMs);
  bool handSetShown = false;
  const auto addChoice = [&](std::int64_t milliseconds) {
    MenuItem& choice = delays->addItem(daemon::windowText(milliseconds), MenuAction::setWindow, "");
    choice.tag = milliseconds;
    choice.on = live && milliseconds == settings.windowMs;
    choice.enabled = live;
  };
  // Relies on the choices being in ascending order: the hand-set length goes in before the first
  // longer one. With neighbours of 1000 and 1500, a length of 1200 would be added when the loop
  // reaches 1500.
  for (const std::int64_t milliseconds : daemon::windowChoicesMs) {
    if (handSet && !handSetShown && settings.windowMs < milliseconds) {
      addChoice(settings.windowMs);
      handSetShown = true;
    }
    addChoice(milliseconds);
  }
  // Longer than every choice, so the loop found no place for it and it goes last.
  if (handSet && !handSetShown) addChoice(settings.windowMs);
  menu.setSubmenu(delays, *daemonItem("Delay After Typing", MenuAction::none, false));
  menu.addSeparator();
  if (live) {
    std::string counters = countersLine(*state.status);
    // The same text follows a dot in the hover body, in lower case; here it starts the line.
    counters[0] = 'C';
    menu.addItem(counters, MenuAction::none, "").enabled = false;
  }
  // From here on the items work without the daemon, so they do not go through daemonItem and are
  // not greyed with it.
  menu.addItem("Off While a Game Runs", MenuAction::toggleGameHold, "").on = state.offWhileGames;
  menu.addItem("Start at Login", MenuAction::toggleLogin, "").on = state.startAtLogin;
  menu.addItem("Quit", MenuAction::terminate, "q");
}

}  // namespace touchmute::indicator
