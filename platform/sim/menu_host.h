// Shows the status item's menu the way the menu bar does: its delegate fills it just before it
// opens, the run loop tracks it in the event-tracking mode while it is open, and choosing an
// item sends the item's action to its target (or, for terminate, to the application).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "menu/menu.h"
#include "platform/sim/application.h"
#include "platform/sim/output.h"
#include "platform/sim/run_loop.h"
#include "platform/sim/status_bar.h"

namespace touchmute::sim {

class SimMenuHost final {
 public:
  SimMenuHost(SimStatusBar& bar, SimRunLoop& loop, SimApplication& application, SimOutput& output)
      : bar_(bar), loop_(loop), application_(application), output_(output) {}
  SimMenuHost(const SimMenuHost&) = delete;
  SimMenuHost& operator=(const SimMenuHost&) = delete;

  // Fills the status menu through its delegate and starts tracking it. An open menu is left as
  // it is (not refilled). The error when there is no status menu yet.
  std::optional<std::string> openMenu();
  bool isOpen() const { return open_ != nullptr; }
  // Prints the open menu: one line an item, submenu items indented, then an empty line.
  void printMenu();
  // Chooses the top-level item of that exact title (or `item` of its submenu), runs its action
  // and closes the menu, opening it first (unprinted) when closed. An unknown title, a disabled
  // item or an item with a submenu is an error; a menu opened for it then closes again.
  std::optional<std::string> choose(std::string_view title);
  std::optional<std::string> choose(std::string_view title, std::string_view item);
  // Stops tracking; the run loop is back in its default mode. Nothing when no menu is open.
  void closeMenu();

 private:
  std::optional<std::string> chooseItem(std::string_view title, const std::string_view* item);
  void printItems(const Menu& menu, int depth);

  SimStatusBar& bar_;
  SimRunLoop& loop_;
  SimApplication& application_;
  SimOutput& output_;
  Menu* open_ = nullptr;
};

}  // namespace touchmute::sim
