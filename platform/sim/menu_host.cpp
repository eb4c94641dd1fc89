/*
 * Opens, prints and operates the status item's menu as a user would. While a menu is open, open_
 * points to it and the run loop is in event-tracking mode; closing clears the pointer and restores
 * the default mode. Both choose() forms share chooseItem(), which opens the menu if necessary,
 * finds the item by title, performs its action with the menu still open, and then closes it.
 */
#include "platform/sim/menu_host.h"

namespace touchmute::sim {

namespace {

// Separators never match, and of several items with the same title the first wins.
const MenuItem* findItem(const Menu& menu, std::string_view title) {
  for (const MenuItem& item : menu.items()) {
    if (!item.separator && item.title == title) return &item;
  }
  return nullptr;
}

std::string quoted(std::string_view title) {
  std::string text;
  text.reserve(title.size() + 2);
  text += '"';
  text += title;
  text += '"';
  return text;
}

}  // namespace

std::optional<std::string> SimMenuHost::openMenu() {
  // An open menu counts as success, and its delegate is not asked to update it again.
  if (open_ != nullptr) return std::nullopt;
  SimStatusItem* item = bar_.item();
  if (item == nullptr || item->menu() == nullptr) return std::string("no status menu");
  Menu* menu = item->menu();
  // The delegate runs before the menu counts as open, so printing and lookups see the updated
  // items.
  if (MenuDelegate* delegate = menu->delegate()) delegate->menuNeedsUpdate(*menu);
  open_ = menu;
  loop_.enterMode(RunLoopMode::eventTracking);
  return std::nullopt;
}

void SimMenuHost::closeMenu() {
  if (open_ == nullptr) return;
  open_ = nullptr;
  loop_.enterMode(RunLoopMode::defaultMode);
}

void SimMenuHost::printMenu() {
  if (open_ == nullptr) return;
  printItems(*open_, 0);
  output_.line("");
}

void SimMenuHost::printItems(const Menu& menu, int depth) {
  // Four spaces per level: a submenu's items at depth 1 start at column 4, the next level at 8.
  const std::string indent(static_cast<std::size_t>(depth) * 4, ' ');
  for (const MenuItem& item : menu.items()) {
    if (item.separator) {
      output_.line(indent + "---");
      continue;
    }
    std::string line = indent + (item.on ? "[x] " : "[ ] ") + item.title;
    if (!item.keyEquivalent.empty()) line += " \u2318" + item.keyEquivalent;
    if (!item.enabled) line += " (disabled)";
    output_.line(line);
    if (item.submenu) printItems(*item.submenu, depth + 1);
  }
}

std::optional<std::string> SimMenuHost::choose(std::string_view title) {
  return chooseItem(title, nullptr);
}

std::optional<std::string> SimMenuHost::choose(std::string_view title, std::string_view item) {
  return chooseItem(title, &item);
}

std::optional<std::string> SimMenuHost::chooseItem(std::string_view title,
                                                   const std::string_view* subtitle) {
  // Remembered before opening, so that a failed choice closes only a menu this call opened; one
  // that was already open stays open.
  const bool openedHere = open_ == nullptr;
  if (auto error = openMenu()) return error;
  auto fail = [&](std::string error) -> std::optional<std::string> {
    if (openedHere) closeMenu();
    return error;
  };

  const MenuItem* chosen = findItem(*open_, title);
  if (chosen == nullptr) return fail("no menu item " + quoted(title));
  if (subtitle != nullptr) {
    if (!chosen->submenu) return fail("menu item " + quoted(title) + " has no submenu");
    // A disabled parent is refused before its submenu is searched.
    if (!chosen->enabled) return fail("menu item " + quoted(title) + " is disabled");
    const MenuItem* inner = findItem(*chosen->submenu, *subtitle);
    if (inner == nullptr) {
      return fail("no menu item " + quoted(*subtitle) + " in " + quoted(title));
    }
    chosen = inner;
  }
  // With two titles, chosen is now the inner item, so these last checks apply to whichever item
  // would be performed: it must be enabled and be no submenu parent.
  if (!chosen->enabled) return fail("menu item " + quoted(chosen->title) + " is disabled");
  if (chosen->submenu) return fail("menu item " + quoted(chosen->title) + " has a submenu");

  // The action may rebuild the menu, so it gets a copy of the item that stays put.
  const MenuItem sender = *chosen;
  // A target takes precedence, even for terminate; without one, terminate goes to the application
  // and other actions do nothing.
  if (sender.target != nullptr) {
    sender.target->perform(sender.action, sender);
  } else if (sender.action == MenuAction::terminate) {
    application_.terminate();
  }
  // A successful choice closes the menu even if it was open beforehand. If the action closed it
  // already, this does nothing.
  closeMenu();
  return std::nullopt;
}

}  // namespace touchmute::sim
