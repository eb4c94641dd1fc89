/*
 * Derives the icon, the problem line and the whole menu from one IndicatorState, keeping nothing
 * between calls. problemLine makes the decision the others build on: iconFor shows the problem
 * icon whenever it returns a line, and fillIndicatorMenu puts that line on top. The settings items
 * need a readable status, while the login and quit items do not depend on the daemon.
 */
#include "platform/linux/indicator/indicator_menu.h"

#include <memory>

#include "menu/status_menu.h"
#include "platform/linux/daemon/settings_file.h"

namespace touchmute::indicator {

using daemon::ControlReach;

const char* iconName(IndicatorIcon icon) {
  switch (icon) {
    case IndicatorIcon::on:
      return "touchmute-on-symbolic";
    case IndicatorIcon::off:
      return "touchmute-off-symbolic";
    case IndicatorIcon::problem:
      break;
  }
  return "touchmute-problem-symbolic";
}

IndicatorIcon iconFor(const IndicatorState& state) {
  // Only the presence of a line counts here, so the user name can be empty. A problem outranks the
  // setting: an enabled daemon without a touchpad still gets the problem icon.
  if (problemLine(state, "") || !state.status) return IndicatorIcon::problem;
  return state.status->settings.enabled ? IndicatorIcon::on : IndicatorIcon::off;
}

std::optional<std::string> problemLine(const IndicatorState& state, std::string_view userName) {
  // The checks go from the connection to the answer to the touchpad, since each later one relies
  // on what the earlier ones established.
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
  if (!state.status) return std::string("touchmuted gave an answer this version cannot read");
  const DaemonStatus& status = *state.status;
  if (!status.hasTouchpad) return std::string("No touchpad found");
  if (!status.touchpadGrabbed) {
    return "Touchpad not filtered yet: " + (status.touchpadState.empty()
                                                ? std::string("waiting for it to be free")
                                                : status.touchpadState);
  }
  return std::nullopt;
}

void fillIndicatorMenu(Menu& menu, const IndicatorState& state, std::string_view userName) {
  menu.removeAllItems();
  if (const std::optional<std::string> problem = problemLine(state, userName)) {
    menu.addItem(*problem, MenuAction::none, "").enabled = false;
    menu.addSeparator();
  }
  // A missing touchpad does not hide these items, as a daemon that answers can still take
  // settings. An empty reach compares unequal to ok.
  if (state.reach == ControlReach::ok && state.status) {
    const DaemonStatus& status = *state.status;
    menu.addItem("Ignore Clicks While Typing", MenuAction::toggle, "").on = status.settings.enabled;
    menu.addItem("Also Ignore Scrolling & Gestures", MenuAction::toggleScroll, "").on =
        status.settings.blockScroll;
    menu.addItem("Also Freeze Cursor", MenuAction::toggleCursor, "").on =
        status.settings.blockCursor;
    auto delays = std::make_shared<Menu>();
    for (const std::int64_t milliseconds : daemon::windowChoicesMs) {
      MenuItem& choice = delays->addItem(delayTitle(milliseconds), MenuAction::setWindow, "");
      // The choices share one action, so the tag is what tells them apart in
      // IndicatorModel::activate.
      choice.tag = milliseconds;
      // A window that is not among the choices leaves them all unticked.
      choice.on = milliseconds == status.settings.windowMs;
    }
    menu.setSubmenu(delays, menu.addItem("Delay After Typing", MenuAction::none, ""));
    menu.addSeparator();
    menu.addItem("Clicks blocked: " + std::to_string(status.clicksSwallowed) +
                     ", touches hidden: " + std::to_string(status.contactsHidden),
                 MenuAction::none, "")
        .enabled = false;
  }
  menu.addItem("Start at Login", MenuAction::toggleLogin, "").on = state.startAtLogin;
  menu.addItem("Quit", MenuAction::terminate, "q");
}

}  // namespace touchmute::indicator
