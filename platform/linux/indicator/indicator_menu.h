// The indicator's menu, icon and hover text as plain data, derived from what the daemon last
// answered: the Mac status menu's items where Linux has the same thing, and one line that says
// what is wrong, with the command that mends it, when the daemon cannot be used.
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
  std::optional<std::string> refusal;  // the daemon's own error answer, when it gave one
  std::optional<DaemonStatus> status;  // the last status answer, when reach is ok
  bool startAtLogin = false;
  bool offWhileGames = true;
  bool gameRunning = false;
};

IndicatorIcon iconFor(const IndicatorState& state);

// The one line naming what is wrong; nullopt when nothing is.
std::optional<std::string> problemLine(const IndicatorState& state, std::string_view userName);

// Why the guard is off for now though it is on, when a hold says so.
std::optional<std::string> pauseLine(const IndicatorState& state);

// The hover text: a title without counters (panels list their items by it) and a body.
struct HoverText {
  std::string title;
  std::string body;
  bool operator==(const HoverText&) const = default;
};
HoverText hoverText(const IndicatorState& state, std::string_view userName);

// What a screen reader says for the icon: the problem, or the title.
std::string iconDescription(const IndicatorState& state, std::string_view userName);

// Fills `menu` afresh. Items carry the Mac menu's actions; none carries a target.
void fillIndicatorMenu(Menu& menu, const IndicatorState& state, std::string_view userName);

}  // namespace touchmute::indicator
