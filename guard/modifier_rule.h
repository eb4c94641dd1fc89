// What held modifier keys mean, the same on macOS and on Linux: Control and Command (Super on
// Linux) make a shortcut, so the key they go with opens no typing window; any of Shift, Control,
// Option (Alt) and Command held makes pointer input deliberate, so it passes. Each platform maps
// its own keys or flags onto these four bits.
#pragma once

namespace touchmute {

namespace modifier {
inline constexpr unsigned shift = 1u << 0;
inline constexpr unsigned control = 1u << 1;
inline constexpr unsigned option = 1u << 2;
inline constexpr unsigned command = 1u << 3;
inline constexpr unsigned all = shift | control | option | command;
}  // namespace modifier

constexpr bool makesShortcut(unsigned held) {
  return (held & (modifier::control | modifier::command)) != 0;
}

constexpr bool makesDeliberate(unsigned held) {
  return (held & modifier::all) != 0;
}

}  // namespace touchmute
