// The indicator's state and behaviour without a toolkit: it asks the daemon for its status
// when told something changed, turns each menu choice into the daemon's request, and keeps
// the menu and icon that the panel shows. Status requests never overlap: changes that arrive
// while one is out are answered by a single request after it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "menu/menu.h"
#include "platform/linux/indicator/daemon_link.h"
#include "platform/linux/indicator/indicator_menu.h"
#include "platform/linux/indicator/login_item.h"

namespace touchmute::indicator {

class IndicatorModel final {
 public:
  IndicatorModel(DaemonLink& link, LoginItem& login, std::string userName);

  // Called after every change of the menu or the icon.
  void setOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }
  // Called when the user chooses Quit.
  void setOnQuit(std::function<void()> onQuit) { onQuit_ = std::move(onQuit); }

  // Something may have changed in the daemon (or it went away): ask for its status.
  void refresh();
  // The user chose an item carrying `action` (and `tag`, for a window length).
  void activate(MenuAction action, std::int64_t tag);

  const Menu& menu() const { return menu_; }
  IndicatorIcon icon() const { return iconFor(state_); }
  std::optional<std::string> problem() const { return problemLine(state_, userName_); }
  const IndicatorState& state() const { return state_; }

 private:
  void onStatus(const DaemonAnswer& answer);
  void set(const std::string& name, const std::string& value);
  void rebuild();

  DaemonLink& link_;
  LoginItem& login_;
  std::string userName_;
  IndicatorState state_;
  Menu menu_;
  bool asking_ = false;
  bool askAgain_ = false;
  std::function<void()> onChange_;
  std::function<void()> onQuit_;
};

}  // namespace touchmute::indicator
