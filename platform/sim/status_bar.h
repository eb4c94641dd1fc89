// The simulated menu bar: status items with their buttons and menus, and the three system
// images the program draws its icon from.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "menu/menu_services.h"

namespace touchmute::sim {

class SimStatusItem;

// What the bar and its items share. Items are owned by the program and may outlive the bar
// (a process-wide delegate holds one until exit), so they hold this state, not the bar.
struct StatusBarState {
  SimStatusItem* item = nullptr;
  bool itemsWithoutButton = false;
};

class SimStatusButton final : public StatusButton {
 public:
  SimStatusButton() = default;
  SimStatusButton(const SimStatusButton&) = delete;
  SimStatusButton& operator=(const SimStatusButton&) = delete;

  void setImage(std::optional<SystemImage> image) override { image_ = std::move(image); }
  const std::optional<SystemImage>& image() const { return image_; }

 private:
  std::optional<SystemImage> image_;
};

class SimStatusItem final : public StatusItem {
 public:
  SimStatusItem(std::shared_ptr<StatusBarState> bar, double length)
      : bar_(std::move(bar)), length_(length) {}
  ~SimStatusItem() override;
  SimStatusItem(const SimStatusItem&) = delete;
  SimStatusItem& operator=(const SimStatusItem&) = delete;

  // Nothing while the bar gives its items no button.
  StatusButton* button() override;
  void setMenu(Menu* menu) override { menu_ = menu; }

  Menu* menu() const { return menu_; }
  double length() const { return length_; }
  const SimStatusButton& shownButton() const { return button_; }

 private:
  std::shared_ptr<StatusBarState> bar_;
  double length_;
  SimStatusButton button_;
  Menu* menu_ = nullptr;
};

class SimStatusBar final : public StatusBar {
 public:
  SimStatusBar() : state_(std::make_shared<StatusBarState>()) {}
  SimStatusBar(const SimStatusBar&) = delete;
  SimStatusBar& operator=(const SimStatusBar&) = delete;

  std::unique_ptr<StatusItem> statusItemWithLength(double length) override;
  // Knows "exclamationmark.triangle", "hand.raised.fill" and "hand.raised.slash".
  std::optional<SystemImage> imageWithSystemSymbolName(
      std::string_view name, std::string_view accessibilityDescription) override;

  // The item in the bar (the newest one still held), or nothing.
  SimStatusItem* item() const { return state_->item; }
  // The symbol name of the item's image; nothing when there is no item or no image.
  std::optional<std::string> iconName() const;

  // Failure path: status items have no button.
  void setItemsWithoutButton(bool without) { state_->itemsWithoutButton = without; }

 private:
  std::shared_ptr<StatusBarState> state_;
};

}  // namespace touchmute::sim
