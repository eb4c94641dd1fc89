// The daemon's settings on disk: a small JSON object with the macOS program's four settings,
// replaced atomically on every change. A file that cannot be read as settings is moved aside,
// never overwritten unread, and the defaults are used.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/linux/daemon/device_choice.h"
#include "touchpad/touchpad_settings.h"

namespace touchmute::daemon {

// The typing-window lengths the menus offer.
inline constexpr std::array<std::int64_t, 11> windowChoicesMs{250,  400,  500,  750,  1000, 1500,
                                                              2000, 3000, 5000, 7500, 10000};
bool isWindowChoice(std::int64_t windowMs);

// Any length from a tenth of a second, below which no typist's pause is covered, to ten
// seconds, the menus' longest.
inline constexpr std::int64_t shortestWindowMs = 100;
inline constexpr std::int64_t longestWindowMs = 10000;
bool isWindowLength(std::int64_t windowMs);
inline constexpr const char* windowLengthRule =
    "a length from 100 ms to 10 s, such as 500ms, 1.5s, \"2 s\" or 750 (milliseconds)";

// "2s", "2 s", "1.5s", "750ms", "750 ms", "750": a window length as a user types it, or as
// status prints it; nullopt when it is not a whole number of milliseconds in range.
std::optional<std::int64_t> parseWindow(std::string_view text);
// A window length as status prints it, exact, so parseWindow reads it back: "500 ms", "2 s",
// "1.25 s".
std::string windowText(std::int64_t windowMs);

// The device choice is written only when made, so a file without one stays as it was.
std::string settingsJson(const touchpad::TouchpadSettings& settings,
                         const DeviceChoice& devices = {});
// Nullopt with `error` set when the text is not a settings object: unknown keys are ignored,
// a known key of the wrong kind or a window out of range is refused. Besides JSON's own
// values, a switch may be "on" or "off" and the window any form parseWindow takes, as
// touchmutectl takes them. `error` says where, as "line L, column C: ...".
std::optional<touchpad::TouchpadSettings> parseSettingsJson(std::string_view text,
                                                            std::string& error,
                                                            DeviceChoice* devices = nullptr);

struct LoadedSettings {
  touchpad::TouchpadSettings settings;
  DeviceChoice devices;
  // Empty when the file was read or absent; otherwise what was wrong and where the bad file
  // now lies. `settings` are then the defaults, for the caller to use or not.
  std::string problem;
};

class SettingsFile final {
 public:
  explicit SettingsFile(std::string path) : path_(std::move(path)) {}
  const std::string& path() const { return path_; }
  LoadedSettings load();
  // False when the file could not be replaced, or when a bad file could not be moved aside
  // and so must not be overwritten.
  bool save(const touchpad::TouchpadSettings& settings, const DeviceChoice& devices = {}) const;

 private:
  std::string path_;
  bool badFileInPlace_ = false;
};

}  // namespace touchmute::daemon
