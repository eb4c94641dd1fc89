// The indicator's state and behaviour without a toolkit: it asks the daemon for its status
// when told something changed, turns each menu choice into the daemon's request, holds the
// guard off while a game runs (when the user wants that), and keeps the menu, icon and hover
// text that the panel shows. Status requests never overlap: changes that arrive while one is
// out are answered by a single request after it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "menu/menu.h"
#include "platform/linux/indicator/daemon_link.h"
#include "platform/linux/indicator/daemon_rounds.h"
#include "platform/linux/indicator/indicator_menu.h"
#include "platform/linux/indicator/indicator_preferences.h"
#include "platform/linux/indicator/login_item.h"

namespace touchmute::indicator {

class IndicatorModel final : public DaemonRounds::Listener {
 public:
  IndicatorModel(DaemonLink& link, LoginItem& login, IndicatorPreferences& preferences,
                 std::string userName);

  // Called after every change of the menu, the icon or the hover text.
  void setOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }
  // Called when the user chooses Quit.
  void setOnQuit(std::function<void()> onQuit) { onQuit_ = std::move(onQuit); }
  // Told after each status answer whether it parsed.
  void setOnStatus(std::function<void(bool parsed)> onStatus) { onStatus_ = std::move(onStatus); }

  // Something may have changed in the daemon: ask for its status.
  void refresh();
  // The user chose an item carrying `action` (and `tag`, for a window length).
  void activate(MenuAction action, std::int64_t tag);
  // Whether a game runs now (GameMode has clients).
  void setGameRunning(bool running);

  void daemonGreeted() override;
  void daemonChanged() override { refresh(); }
  void daemonLost(const DaemonAnswer& answer) override;

  const Menu& menu() const { return menu_; }
  IndicatorIcon icon() const { return iconFor(state_); }
  std::optional<std::string> problem() const { return problemLine(state_, userName_); }
  HoverText hover() const { return hoverText(state_, userName_); }
  std::string description() const { return iconDescription(state_, userName_); }
  const IndicatorState& state() const { return state_; }
  bool holding() const { return hold_ != nullptr; }

 private:
  void onStatus(const DaemonAnswer& answer);
  void show(const DaemonAnswer& answer);
  void set(const std::string& name, const std::string& value);
  void updateHold();
  void rebuild();

  DaemonLink& link_;
  LoginItem& login_;
  IndicatorPreferences& preferences_;
  std::string userName_;
  IndicatorState state_;
  Menu menu_;
  bool asking_ = false;
  bool askAgain_ = false;
  bool greeted_ = false;
  std::unique_ptr<DaemonHold> hold_;
  std::function<void()> onChange_;
  std::function<void()> onQuit_;
  std::function<void(bool)> onStatus_;
};

}  // namespace touchmute::indicator
