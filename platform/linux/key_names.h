// Keys as the command line names them: the kernel's names (KEY_LEFTSHIFT, BTN_LEFT) or decimal
// codes up to KEY_MAX.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace touchmute::linux_input {

std::optional<std::uint16_t> keyCode(std::string_view text);

}  // namespace touchmute::linux_input
