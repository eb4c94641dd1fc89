/*
 * Appends entries to a menu in call order.
 */
#include "menu/menu.h"

#include <utility>

namespace touchmute {

MenuItem& Menu::addItem(std::string title, MenuAction action, std::string keyEquivalent) {
  MenuItem& item = items_.emplace_back();
  item.title = std::move(title);
  item.action = action;
  item.keyEquivalent = std::move(keyEquivalent);
  // Valid only until the next append, which may move the items.
  return item;
}

void Menu::addSeparator() {
  items_.emplace_back().separator = true;
}

}  // namespace touchmute
