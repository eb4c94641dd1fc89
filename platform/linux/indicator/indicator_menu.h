// The indicator's menu and icon as plain data, derived from what the daemon last answered:
// the Mac status menu's items where Linux has the same thing, and one line that says what is
// wrong, with the command that mends it, when the daemon cannot be used.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "menu/menu.h"
#include "platform/linux/indicator/daemon_link.h"
#include "platform/linux/indicator/daemon_status.h"

namespace touchmute::indicator {

enum class IndicatorIcon { on, off, problem };

// The themed icon's name for each state.
const char* iconName(IndicatorIcon icon);

struct IndicatorState {
  // Nullopt until the daemon's first answer (or failure to answer).
  std::optional<daemon::ControlReach> reach;
  std::string error;                   // what failed, when reach is not ok
  std::optional<DaemonStatus> status;  // the last status answer, when reach is ok
  bool startAtLogin = false;
};

IndicatorIcon iconFor(const IndicatorState& state);

// The one line naming what is wrong; nullopt when nothing is.
std::optional<std::string> problemLine(const IndicatorState& state, std::string_view userName);

// Fills `menu` afresh. Items carry the Mac menu's actions; none carries a target.
void fillIndicatorMenu(Menu& menu, const IndicatorState& state, std::string_view userName);

}  // namespace touchmute::indicator
