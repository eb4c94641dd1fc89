// Whole numbers read from recordings and the command line, refusing anything that is not all
// digits or does not fit: the readers must tell "beyond 32 bits" apart from a typing slip.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace touchmute::linux_input {

// Decimal, with an optional leading '-' (and '+'); nothing else, no wider than 64 bits.
std::optional<std::int64_t> parseDecimal(std::string_view text);

// Hexadecimal digits only, no prefix, no wider than 32 bits.
std::optional<std::uint32_t> parseHex(std::string_view text);

// Seconds with an optional sign and fraction ("-0.1", "2", "1.5"), in whole microseconds,
// rounded to the nearest; nullopt when it is not such a number or too large.
std::optional<std::int64_t> parseSecondsUs(std::string_view text);

}  // namespace touchmute::linux_input
