// The replay's command line, read into what it asks for. Every T and OFFSET is in microseconds
// after the touchpad recording's first event; a bad argument throws CommandLineError, whose
// text is `--option VALUE: what was expected`.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "touchpad/touchpad_settings.h"

namespace touchmute::linux_input {

class CommandLineError final : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct KeyboardFile {
  std::string path;
  std::int64_t offsetUs = 0;  // where the file's first event goes
  std::string argument;       // FILE@OFFSET as given
};

enum class SettingName : std::uint8_t { enabled, windowMs, blockScroll, blockCursor };

// One key event of the synthetic keyboard, or one change of setting, in command-line order.
struct ScriptedInput {
  enum class Kind : std::uint8_t { key, setting };
  Kind kind = Kind::key;
  std::int64_t timeUs = 0;
  std::uint16_t code = 0;  // key
  std::int32_t value = 0;  // key: 1 press, 0 release
  SettingName setting = SettingName::enabled;
  std::int64_t settingValue = 0;  // 0/1 for a switch, ms for windowMs
};

struct ReplayOptions {
  std::string touchpad;
  std::optional<std::string> touchpadDescription;
  std::vector<KeyboardFile> keyboards;
  std::vector<ScriptedInput> scripted;
  touchpad::TouchpadSettings settings;
  bool printDescription = false;
};

ReplayOptions parseReplayOptions(std::span<const std::string> args);

// The settings with one change applied.
touchpad::TouchpadSettings withChange(touchpad::TouchpadSettings settings,
                                      const ScriptedInput& change);

}  // namespace touchmute::linux_input
