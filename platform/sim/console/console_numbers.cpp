/*
 * Turns single words of a command line into a duration in nanoseconds, a double or a signed
 * integer. Every result holds either a value or a phrase saying what is wrong, worded to follow
 * the quoted word in a message. Durations are built from integer digits alone, while the other two
 * use std::from_chars and then insist that it consumed the whole word.
 */
#include "platform/sim/console/console_numbers.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace touchmute::sim {

namespace {

constexpr std::uint64_t maxNanos = std::numeric_limits<std::uint64_t>::max();

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// True for an empty text as well, so parseDuration tests separately for a missing whole part and
// for a dot with nothing behind it.
bool allDigits(std::string_view text) {
  for (const char c : text) {
    if (!isDigit(c)) return false;
  }
  return true;
}

// value * 10 + digit, or nothing when it would not fit.
std::optional<std::uint64_t> appendDigit(std::uint64_t value, char digit) {
  const auto d = static_cast<std::uint64_t>(digit - '0');
  // Tested before multiplying, since unsigned overflow would wrap silently. After
  // 1844674407370955161 a digit 5 gives exactly the maximum, 18446744073709551615, and a digit 6
  // is refused.
  if (value > (maxNanos - d) / 10) return std::nullopt;
  return value * 10 + d;
}

}  // namespace

NumberWord<std::uint64_t> parseDuration(std::string_view word) {
  unsigned fractionDigits;  // how many decimals one unit spans in nanoseconds
  std::string_view number;
  // Must come before the test for `s`, which "120ms" also passes, leaving "120m" as its number.
  if (word.ends_with("ms")) {
    fractionDigits = 6;
    number = word.substr(0, word.size() - 2);
  } else if (word.ends_with("s")) {
    fractionDigits = 9;
    number = word.substr(0, word.size() - 1);
  } else {
    const bool looksNumeric = !word.empty() && (isDigit(word.back()) || word.back() == '.');
    return {std::nullopt, looksNumeric ? "has no unit (ms or s)" : "is not a number of ms or s"};
  }

  const std::size_t dot = number.find('.');
  const std::string_view whole = number.substr(0, dot);
  const std::string_view fraction =
      dot == std::string_view::npos ? std::string_view() : number.substr(dot + 1);
  if (whole.empty() || !allDigits(whole) || !allDigits(fraction) ||
      (dot != std::string_view::npos && fraction.empty())) {
    return {std::nullopt, "is not a number of ms or s"};
  }

  // Digits past the nanosecond must all be zero: nothing is rounded.
  for (std::size_t i = fractionDigits; i < fraction.size(); ++i) {
    if (fraction[i] != '0') return {std::nullopt, "is finer than a nanosecond"};
  }
  std::optional<std::uint64_t> nanos = 0;
  for (const char c : whole) {
    if (!(nanos = appendDigit(*nanos, c))) break;
  }
  // Appending exactly fractionDigits decimals, padded with zeros, does the scaling: "1.5s" gives
  // 1, then 15, then eight zeros, so 1500000000. An overflow in the whole part leaves nanos empty
  // and skips this loop.
  for (unsigned i = 0; nanos && i < fractionDigits; ++i) {
    nanos = appendDigit(*nanos, i < fraction.size() ? fraction[i] : '0');
  }
  if (!nanos) return {std::nullopt, "is too long for 64 bits of nanoseconds"};
  return {nanos, {}};
}

NumberWord<double> parseOffset(std::string_view word) {
  double value = 0.0;
  const char* const end = word.data() + word.size();
  const auto [ptr, ec] = std::from_chars(word.data(), end, value);
  if (ec == std::errc::result_out_of_range) return {std::nullopt, "is out of range"};
  // from_chars reads "inf" and "nan" too, hence isfinite; ptr != end refuses a tail, as in "12px".
  if (ec != std::errc() || ptr != end || word.empty() || !std::isfinite(value)) {
    return {std::nullopt, "is not a number"};
  }
  return {value, {}};
}

NumberWord<std::int64_t> parseInteger(std::string_view word) {
  std::int64_t value = 0;
  const char* const end = word.data() + word.size();
  const auto [ptr, ec] = std::from_chars(word.data(), end, value);
  if (ec == std::errc::result_out_of_range) return {std::nullopt, "does not fit in 64 bits"};
  if (ec != std::errc() || ptr != end || word.empty()) return {std::nullopt, "is not an integer"};
  return {value, {}};
}

}  // namespace touchmute::sim
