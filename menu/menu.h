// The status menu as plain data: the menu-bar layer shows it and reports the chosen item,
// and the application's delegate fills it afresh before every showing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace touchmute {

// The actions a menu item can carry.
enum class MenuAction : std::uint8_t {
  none,
  openAX,
  toggle,
  toggleScroll,
  toggleCursor,
  setWindow,
  toggleLogin,
  toggleExcluded,
  toggleGameHold,  // Linux's indicator: off while a game runs
  terminate,       // the application object's own quit action
};

class Menu;
struct MenuItem;

// The receiver of a menu item's action: the object set as the item's target.
class MenuTarget {
 public:
  virtual ~MenuTarget() = default;
  virtual void perform(MenuAction action, const MenuItem& sender) = 0;
};

// Asked to fill a menu just before each time it opens.
class MenuDelegate {
 public:
  virtual ~MenuDelegate() = default;
  virtual void menuNeedsUpdate(Menu& menu) = 0;
};

struct MenuItem {
  bool separator = false;
  std::string title;
  MenuAction action = MenuAction::none;
  std::string keyEquivalent;
  bool on = false;
  std::int64_t tag = 0;
  bool enabled = true;
  MenuTarget* target = nullptr;
  std::shared_ptr<Menu> submenu;
  // The application the item names (toggleExcluded): it keeps naming that one while the menu
  // stays open, whichever comes to the front meanwhile.
  std::string bundleId;
};

class Menu {
 public:
  // Does not own its delegate.
  void setDelegate(MenuDelegate* delegate) { delegate_ = delegate; }
  MenuDelegate* delegate() const { return delegate_; }

  void removeAllItems() { items_.clear(); }
  MenuItem& addItem(std::string title, MenuAction action, std::string keyEquivalent);
  void addSeparator();
  void setSubmenu(std::shared_ptr<Menu> submenu, MenuItem& item) {
    item.submenu = std::move(submenu);
  }

  std::vector<MenuItem>& items() { return items_; }
  const std::vector<MenuItem>& items() const { return items_; }

 private:
  MenuDelegate* delegate_ = nullptr;
  std::vector<MenuItem> items_;
};

}  // namespace touchmute
