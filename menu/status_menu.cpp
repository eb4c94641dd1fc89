/*
 * Builds the status menu from the guard's current state. fillStatusMenu throws away the old items,
 * adds the new ones from top to bottom with their check marks, and connects them to the target in
 * a last pass. delayTitle and excludeTitle make the titles that carry a length or an application's
 * name. Nothing is remembered between calls, so a menu shows the state of its last filling.
 */
#include "menu/status_menu.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "guard/guard.h"

namespace touchmute {

// Values up to 999, zero and negatives included, stay in milliseconds. Whole seconds carry no
// decimal, so 2000 gives "2 s", while 1960 is rounded to "2.0 s".
std::string delayTitle(std::int64_t milliseconds) {
  if (milliseconds <= 999) return std::to_string(milliseconds) + " ms";
  if (milliseconds % 1000 == 0) return std::to_string(milliseconds / 1000) + " s";
  // One decimal, rounded by the C library, always with a full stop whatever the locale.
  char digits[64];
  std::snprintf(digits, sizeof digits, "%.1f", static_cast<double>(milliseconds) / 1000.0);
  std::string title;
  for (const char* p = digits; *p != '\0'; ++p) {
    const bool digit = *p >= '0' && *p <= '9';
    if (digit || *p == '-') {
      title += *p;
    } else if (title.find('.') == std::string::npos) {
      // A locale's separator may take several bytes: the first becomes the full stop and the rest
      // are dropped.
      title += '.';
    }
  }
  return title + " s";
}

std::string excludeTitle(std::string_view name) {
  std::string title = "Off While Using \u201C";
  title += name;
  title += "\u201D";
  return title;
}

void fillStatusMenu(Menu& menu, Guard& guard, LoginItemStatus loginStatus,
                    const std::vector<std::int64_t>& windows, MenuTarget& target) {
  menu.removeAllItems();
  if (guard.tap() == nullptr) {
    menu.addItem("Needs Accessibility permission\u2026", MenuAction::openAX, "");
    menu.addSeparator();
  }
  menu.addItem("Ignore Clicks While Typing", MenuAction::toggle, "").on = guard.enabled();
  menu.addItem("Also Ignore Scrolling & Gestures", MenuAction::toggleScroll, "").on =
      guard.blockScroll();

  auto delays = std::make_shared<Menu>();
  const std::int64_t windowMs = guard.windowMs();
  for (const std::int64_t milliseconds : windows) {
    MenuItem& choice = delays->addItem(delayTitle(milliseconds), MenuAction::setWindow, "");
    choice.tag = milliseconds;
    // When the guard's window is not among the given lengths, no choice is checked.
    choice.on = milliseconds == windowMs;
  }

  menu.addItem("Also Freeze Cursor", MenuAction::toggleCursor, "").on = guard.blockCursor();
  menu.setSubmenu(delays, menu.addItem("Delay After Typing", MenuAction::none, ""));
  // An application without a bundle identifier cannot be excluded: no item for it.
  if (const std::optional<FrontApplication>& front = guard.frontApplication();
      front && !front->bundleId.empty()) {
    MenuItem& exclude = menu.addItem(excludeTitle(front->name), MenuAction::toggleExcluded, "");
    const std::vector<std::string> excluded = guard.excludedApps();
    exclude.on = std::find(excluded.begin(), excluded.end(), front->bundleId) != excluded.end();
    // The item carries the identifier itself, so toggleExcluded acts on the application in the
    // title even if another has come to the front since.
    exclude.bundleId = front->bundleId;
  }
  menu.addSeparator();
  menu.addItem("Clicks blocked since launch: " + std::to_string(guard.blockedCount()),
               MenuAction::none, "")
      .enabled = false;
  menu.addItem("Cursor moves held: " + std::to_string(guard.movesFrozen()), MenuAction::none, "")
      .enabled = false;
  // A login item that still requires approval shows unchecked, and choosing it registers again.
  menu.addItem("Launch at Login", MenuAction::toggleLogin, "").on =
      loginStatus == LoginItemStatus::enabled;
  menu.addItem("Quit TouchMute", MenuAction::terminate, "q");

  for (MenuItem& item : menu.items()) {
    if (item.action != MenuAction::none && item.action != MenuAction::terminate) {
      item.target = &target;
    }
  }
  // The delay choices live in the submenu's own list, which the loop above does not reach.
  for (MenuItem& item : delays->items()) item.target = &target;
}

}  // namespace touchmute
