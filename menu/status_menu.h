// The status menu's contents, rebuilt from the live state before every showing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "menu/menu.h"
#include "menu/menu_services.h"

namespace touchmute {

class Guard;

inline constexpr const char* accessibilitySettingsLink =
    "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility";

// "250 ms", "1 s", "1.5 s": how a typing-window length is titled in the delay submenu.
std::string delayTitle(std::int64_t milliseconds);

// "Off While Using “NAME”": the item that excludes the application in front.
std::string excludeTitle(std::string_view name);

// Empties `menu` and fills it; `target` receives every action but Quit.
void fillStatusMenu(Menu& menu, Guard& guard, LoginItemStatus loginStatus,
                    const std::vector<std::int64_t>& windows, MenuTarget& target);

}  // namespace touchmute
