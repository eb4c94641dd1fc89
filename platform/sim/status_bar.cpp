/*
 * Models a menu bar through a state record shared by the bar and its items: creating an item
 * registers it there as the current one, and the icon name is read back through that entry.
 */
#include "platform/sim/status_bar.h"

#include <array>

namespace touchmute::sim {

SimStatusItem::~SimStatusItem() {
  // A newer item may have taken the slot, and destroying the older one must then leave it in
  // place.
  if (bar_->item == this) bar_->item = nullptr;
}

StatusButton* SimStatusItem::button() {
  return bar_->itemsWithoutButton ? nullptr : &button_;
}

std::unique_ptr<StatusItem> SimStatusBar::statusItemWithLength(double length) {
  auto item = std::make_unique<SimStatusItem>(state_, length);
  state_->item = item.get();
  return item;
}

std::optional<SystemImage> SimStatusBar::imageWithSystemSymbolName(
    std::string_view name, std::string_view accessibilityDescription) {
  static constexpr std::array<std::string_view, 3> known{"exclamationmark.triangle",
                                                         "hand.raised.fill", "hand.raised.slash"};
  for (std::string_view symbol : known) {
    if (symbol == name) {
      return SystemImage{std::string(name), std::string(accessibilityDescription)};
    }
  }
  return std::nullopt;
}

std::optional<std::string> SimStatusBar::iconName() const {
  const SimStatusItem* item = state_->item;
  if (item == nullptr || !item->shownButton().image()) return std::nullopt;
  return item->shownButton().image()->symbolName;
}

}  // namespace touchmute::sim
