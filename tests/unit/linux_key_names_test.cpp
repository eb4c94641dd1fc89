// Keys named on the replay's command line: every name libevdev gives a key reads back as that
// key's code, the kernel's second names for some keys and button groups read too, and the edges
// of the codes and of the names are held.
#include <gtest/gtest.h>

#include <libevdev/libevdev.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/key_names.h"

namespace touchmute::linux_input {
namespace {

struct NameCase {
  std::string_view text;
  std::optional<std::uint16_t> code;
};

TEST(LinuxKeyNames, NamesAndCodesAtTheirEdges) {
  using namespace std::string_view_literals;
  const std::vector<NameCase> cases{
      {"KEY_RESERVED", 0},
      {"KEY_ESC", 1},
      {"KEY_MICMUTE", 248},
      {"BTN_0", 0x100},
      {"BTN_MISC", 0x100},
      {"BTN_LEFT", 0x110},
      {"BTN_MOUSE", 0x110},
      {"BTN_TOOL_QUINTTAP", 0x148},
      {"KEY_COFFEE", 152},
      {"KEY_SCREENLOCK", 152},
      {"KEY_HANGEUL", 122},
      {"KEY_HANGUEL", 122},
      {"BTN_TRIGGER_HAPPY", 0x2c0},
      {"BTN_TRIGGER_HAPPY1", 0x2c0},
      {"BTN_TRIGGER_HAPPY40", 0x2e7},
      {"0", 0},
      {"767", 767},
      {"768", std::nullopt},
      {"KEY_MAX", std::nullopt},
      {"KEY_CNT", std::nullopt},
      {"key_a", std::nullopt},
      {"KEY_", std::nullopt},
      {"KEY_A ", std::nullopt},
      {"KEY_A\0B"sv, std::nullopt},
      {"ABS_X", std::nullopt},
      {"SW_LID", std::nullopt},
      {"", std::nullopt},
      {"-1", std::nullopt},
      {"3x", std::nullopt},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(keyCode(c.text), c.code);
  }
}

TEST(LinuxKeyNames, EveryNameLibevdevGivesAKeyReadsBack) {
  // 767 is named KEY_MAX, the bound of the codes, which names no key.
  for (unsigned code = 0; code < KEY_MAX; ++code) {
    const char* name = libevdev_event_code_get_name(EV_KEY, code);
    if (name == nullptr) continue;
    EXPECT_EQ(keyCode(name), code) << name;
  }
}

}  // namespace
}  // namespace touchmute::linux_input
