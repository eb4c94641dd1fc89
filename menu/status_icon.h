// Which image the status item shows: the guard without its tap, guarding, or paused (by the
// master switch, or while an excluded application is in front).
#pragma once

#include <string_view>

namespace touchmute {

class Guard;

inline constexpr std::string_view iconMissingPermission = "exclamationmark.triangle";
inline constexpr std::string_view iconGuarding = "hand.raised.fill";
inline constexpr std::string_view iconPaused = "hand.raised.slash";
inline constexpr std::string_view iconDescription = "TouchMute";

std::string_view statusIconName(const Guard& guard);

}  // namespace touchmute
