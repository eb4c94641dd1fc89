// Which keyboard keys work the machine rather than type: media, volume, brightness, power and
// sleep, radio and display toggles, launchers and the keys that do an application's command
// (Copy, Undo, Back, ...). A press of one opens no typing window, as a shortcut opens none; on
// a Mac these keys send no key-down at all. Codes as <linux/input-event-codes.h> numbers them.
#pragma once

#include <array>
#include <cstdint>

namespace touchmute::touchpad {

namespace command_keys {

struct Range {
  std::uint16_t first;
  std::uint16_t last;
};

// The kernel numbers these keys in blocks among the keyboard's codes below BTN_MISC; the keypad's
// parentheses (179, 180) and F13 to F24 (183 to 194) between them are typing keys, as F1 to F12
// and the keypad are.
inline constexpr std::array<Range, 5> ranges{{
    {113, 116},  // KEY_MUTE, KEY_VOLUMEDOWN, KEY_VOLUMEUP, KEY_POWER
    {120, 120},  // KEY_SCALE (show all windows)
    {128, 178},  // KEY_STOP .. KEY_SCROLLDOWN: Sun command keys, launchers, sleep, wake, media
    {181, 182},  // KEY_NEW, KEY_REDO
    {200, 255},  // KEY_PLAYCD .. KEY_MICMUTE: media, brightness, radios, display, mic mute
}};

}  // namespace command_keys

constexpr bool isCommandKey(std::uint16_t code) {
  for (const command_keys::Range& r : command_keys::ranges) {
    if (code >= r.first && code <= r.last) return true;
  }
  return false;
}

}  // namespace touchmute::touchpad
