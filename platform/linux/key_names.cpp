#include "platform/linux/key_names.h"

#include <array>
#include <string_view>

#include <libevdev/libevdev.h>
#include <linux/input-event-codes.h>

#include "platform/linux/text_numbers.h"

namespace touchmute::linux_input {

namespace {

struct KeyName {
  std::string_view name;
  std::uint16_t code;
};

// libevdev knows each key by one name; the kernel's header gives these keys and button groups
// a second one, which a user may well have read there.
constexpr std::array<KeyName, 16> otherNames{{
    {"BTN_DIGI", BTN_DIGI},
    {"BTN_GAMEPAD", BTN_GAMEPAD},
    {"BTN_JOYSTICK", BTN_JOYSTICK},
    {"BTN_MISC", BTN_MISC},
    {"BTN_MOUSE", BTN_MOUSE},
    {"BTN_TRIGGER_HAPPY", BTN_TRIGGER_HAPPY},
    {"BTN_WHEEL", BTN_WHEEL},
    {"KEY_BRIGHTNESS_TOGGLE", KEY_BRIGHTNESS_TOGGLE},
    {"KEY_BRIGHTNESS_ZERO", KEY_BRIGHTNESS_ZERO},
    {"KEY_DASHBOARD", KEY_DASHBOARD},
    {"KEY_DIRECTION", KEY_DIRECTION},
    {"KEY_HANGUEL", KEY_HANGUEL},
    {"KEY_SCREEN", KEY_SCREEN},
    {"KEY_SCREENLOCK", KEY_SCREENLOCK},
    {"KEY_WIMAX", KEY_WIMAX},
    {"KEY_ZOOM", KEY_ZOOM},
}};

}  // namespace

std::optional<std::uint16_t> keyCode(std::string_view text) {
  if (text.empty()) return std::nullopt;
  if (text.front() >= '0' && text.front() <= '9') {
    const auto code = parseDecimal(text);
    if (!code || *code > KEY_MAX) return std::nullopt;
    return static_cast<std::uint16_t>(*code);
  }
  // KEY_MAX bounds the codes; it names no key.
  if (text == "KEY_MAX") return std::nullopt;
  const int code = libevdev_event_code_from_name_n(EV_KEY, text.data(), text.size());
  if (code >= 0) return static_cast<std::uint16_t>(code);
  for (const KeyName& other : otherNames) {
    if (other.name == text) return other.code;
  }
  return std::nullopt;
}

}  // namespace touchmute::linux_input
