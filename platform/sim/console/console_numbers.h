// The numbers a console line carries: durations converted to whole nanoseconds without any
// rounding, pointer offsets as doubles, and the integers of `defaults write`. Each parser takes
// one whole word and says why it refuses it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace touchmute::sim {

template <typename T>
struct NumberWord {
  std::optional<T> value;
  std::string_view problem;  // why there is no value
};

// A non-negative decimal number immediately followed by `ms` or `s` ("120ms", "1.5s"), read
// digit by digit, so that every duration the syntax allows is either exact or refused.
NumberWord<std::uint64_t> parseDuration(std::string_view word);

// A finite decimal number, as std::from_chars reads a double ("-12.25", "3e2").
NumberWord<double> parseOffset(std::string_view word);

// An optional `-` and decimal digits within signed 64 bits.
NumberWord<std::int64_t> parseInteger(std::string_view word);

}  // namespace touchmute::sim
