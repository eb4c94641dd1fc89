/*
 * Strict number parsers that answer nullopt instead of throwing, so that callers can word their
 * own refusal. The signed ones strip one sign, build the magnitude as an unsigned number under a
 * limit, and apply the sign last. The whole text must be the number: spaces or trailing characters
 * make it fail.
 */
#include "platform/linux/text_numbers.h"

namespace touchmute::linux_input {

namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Digits only, to a non-negative value; nullopt past `limit`.
std::optional<std::uint64_t> digits(std::string_view text, std::uint64_t limit) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (!isDigit(c)) return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so value * 10 + digit cannot pass the limit or wrap. With the
    // limit 9223372036854775807 and value 922337203685477580, a 7 is accepted and an 8 refused.
    // The limit must be at least 9, or the subtraction could wrap.
    if (value > (limit - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

std::optional<std::int64_t> parseDecimal(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // The negative range reaches one further, to -2^63.
  const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
  const auto magnitude = digits(text, limit);
  if (!magnitude) return std::nullopt;
  // Negated while unsigned, because 2^63 has no positive signed counterpart to negate.
  if (negative) return static_cast<std::int64_t>(0 - *magnitude);
  return static_cast<std::int64_t>(*magnitude);
}

std::optional<std::uint32_t> parseHex(std::string_view text) {
  // Eight digits of four bits fill 32 bits, so the loop cannot overflow. Leading zeros count
  // towards the eight.
  if (text.empty() || text.size() > 8) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : text) {
    std::uint32_t digit = 0;
    if (isDigit(c)) {
      digit = static_cast<std::uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<std::uint32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<std::uint32_t>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    value = value * 16 + digit;
  }
  return value;
}

std::optional<std::int64_t> parseSecondsUs(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  const std::size_t dot = text.find('.');
  const std::string_view whole = text.substr(0, dot);
  const std::string_view fraction =
      dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
  // ".5" is accepted, but an empty text, "." and "2." are refused.
  if (whole.empty() && fraction.empty()) return std::nullopt;
  if (dot != std::string_view::npos && fraction.empty()) return std::nullopt;
  constexpr std::uint64_t maxSeconds = 1'000'000'000'000;  // keeps microseconds within 64 bits
  const auto seconds = whole.empty() ? std::optional<std::uint64_t>{0} : digits(whole, maxSeconds);
  if (!seconds) return std::nullopt;
  std::uint64_t micros = 0;
  for (std::size_t i = 0; i < fraction.size(); ++i) {
    if (!isDigit(fraction[i])) return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(fraction[i] - '0');
    // Digits past the seventh are still checked but do not affect the result. Rounding may carry
    // into the seconds: "0.9999995" leaves micros at 1,000,000, which the sum below absorbs.
    if (i < 6) {
      micros = micros * 10 + digit;
    } else if (i == 6 && digit >= 5) {
      ++micros;  // rounded to the nearest microsecond
    }
  }
  // Scales a short fraction up to six digits: for "1.5", 5 becomes 500,000 and the total
  // 1,500,000.
  for (std::size_t i = fraction.size(); i < 6; ++i) micros *= 10;
  const auto total = static_cast<std::int64_t>(*seconds * 1'000'000 + micros);
  return negative ? -total : total;
}

}  // namespace touchmute::linux_input
