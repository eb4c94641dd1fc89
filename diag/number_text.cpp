#include "diag/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace touchmute {

namespace {

// Coordinates and time stamps mostly carry one to three decimals (512.25, 1700000000.5). Below
// 2^33 a double's spacing is far finer than a thousandth, so at most one string of d decimals
// reads back as the value, and d/p == magnitude below is exactly that test: the division of two
// exact doubles rounds as reading the decimal does. The first d that works gives the shortest
// digits. Anything else is left to the general search. Returns the length written, or 0.
std::size_t formatFewDecimals(double magnitude, char* out) {
  constexpr double limit = 8589934592.0;  // 2^33
  if (!(magnitude < limit)) return 0;
  double scale = 1.0;
  for (std::size_t decimals = 1; decimals <= 3; ++decimals) {
    scale *= 10.0;
    const double scaled = std::nearbyint(magnitude * scale);
    if (scaled / scale != magnitude) continue;
    char digits[24];
    const auto result =
        std::to_chars(digits, digits + sizeof digits, static_cast<std::uint64_t>(scaled));
    auto count = static_cast<std::size_t>(result.ptr - digits);
    std::size_t n = 0;
    if (count <= decimals) {  // below 1: "0." and leading zeros
      out[n++] = '0';
      out[n++] = '.';
      for (std::size_t i = count; i < decimals; ++i) out[n++] = '0';
      std::memcpy(out + n, digits, count);
      return n + count;
    }
    const std::size_t whole = count - decimals;
    std::memcpy(out, digits, whole);
    out[whole] = '.';
    std::memcpy(out + whole + 1, digits + whole, decimals);
    return count + 1;
  }
  return 0;
}

// Reads back `count` significant digits times ten to the power of `exponent` (the first digit's
// place) as a double. The text carries no decimal point, so the locale cannot change how it
// reads.
double readBack(const char* digits, std::size_t count, int exponent) {
  char text[48];
  std::memcpy(text, digits, count);
  std::size_t n = count;
  int power = exponent - static_cast<int>(count) + 1;
  text[n++] = 'e';
  if (power < 0) {
    text[n++] = '-';
    power = -power;
  }
  char reversed[8];
  std::size_t places = 0;
  do {
    reversed[places++] = static_cast<char>('0' + power % 10);
    power /= 10;
  } while (power != 0);
  while (places != 0) text[n++] = reversed[--places];
  text[n] = '\0';
  return std::strtod(text, nullptr);
}

// Adds one in the last of `count` digits; a carry out of the first digit gives "1" followed by
// zeros one place higher.
void incrementLastDigit(char* digits, std::size_t count, int& exponent) {
  for (std::size_t i = count; i-- > 0;) {
    if (digits[i] != '9') {
      ++digits[i];
      return;
    }
    digits[i] = '0';
  }
  digits[0] = '1';
  ++exponent;
}

// `precision` significant digits that read back as `magnitude` (finite, above zero), and the
// place of the first one (`exponent`: 0 for units); returns their count, or 0 when no digits of
// that length read back. The C library rounds correctly, so its digits are the nearest of that
// length: when any read back, they do too, and among equally short digits they are the ones the
// shortest form asks for. One case needs a second look: at a power of two the next double below
// is twice as near as the one above, so the nearest digits may fall just below the range that
// reads back while the digits one step up, above the value, still fall inside it.
std::size_t digitsReadingBack(double magnitude, int precision, char* digits, int& exponent) {
  char scientific[40];
  std::snprintf(scientific, sizeof scientific, "%.*e", precision - 1, magnitude);
  std::size_t count = 0;
  const char* p = scientific;
  for (; *p != 'e'; ++p) {
    if (*p >= '0' && *p <= '9') digits[count++] = *p;  // whatever the locale's decimal point
  }
  exponent = static_cast<int>(std::strtol(p + 1, nullptr, 10));
  double back = readBack(digits, count, exponent);
  if (back < magnitude) {
    incrementLastDigit(digits, count, exponent);
    back = readBack(digits, count, exponent);
  }
  return back == magnitude ? count : 0;
}

// The shortest significant digits that read back as `magnitude`, with no trailing zeros. If
// some digits of one length read back, so do they with a zero appended: the lengths that work
// are all those from the shortest on, and a binary search over 1 to 17 (17 always works) finds
// it in four or five tries instead of up to seventeen. Time stamps with their nanoseconds come here
// for every debug line.
std::size_t shortestDigits(double magnitude, char* digits, int& exponent) {
  int shortest = 17;
  std::size_t count = 0;  // of the digits found at `shortest`, once some are
  for (int low = 1; low < shortest;) {
    const int middle = (low + shortest) / 2;
    char tried[24];
    int triedExponent = 0;
    if (const std::size_t found = digitsReadingBack(magnitude, middle, tried, triedExponent)) {
      shortest = middle;
      count = found;
      std::memcpy(digits, tried, found);
      exponent = triedExponent;
    } else {
      low = middle + 1;
    }
  }
  if (count == 0) count = digitsReadingBack(magnitude, shortest, digits, exponent);
  while (count > 1 && digits[count - 1] == '0') --count;
  return count;
}

}  // namespace

std::size_t formatNumber(double value, char* out) {
  if (std::isnan(value)) {
    std::memcpy(out, "nan", 3);
    return 3;
  }
  std::size_t n = 0;
  if (std::signbit(value)) out[n++] = '-';
  const double magnitude = std::fabs(value);
  if (std::isinf(magnitude)) {
    std::memcpy(out + n, "inf", 3);
    return n + 3;
  }

  // Whole numbers, the common case for screen coordinates, need no search for digits.
  if (magnitude < 9007199254740992.0 && magnitude == std::floor(magnitude)) {
    const auto whole = static_cast<std::uint64_t>(magnitude);
    const auto result = std::to_chars(out + n, out + LineBuffer::numberCapacity, whole);
    std::memcpy(result.ptr, ".0", 2);
    return static_cast<std::size_t>(result.ptr - out) + 2;
  }

  if (const std::size_t length = formatFewDecimals(magnitude, out + n)) return n + length;

  // The shortest round-trip digits, laid out positionally so no exponent ever shows.
  char digits[24];
  int exponent = 0;
  const std::size_t count = shortestDigits(magnitude, digits, exponent);

  const int before = exponent + 1;  // digits before the decimal point
  if (before <= 0) {
    out[n++] = '0';
    out[n++] = '.';
    for (int i = 0; i < -before; ++i) out[n++] = '0';
    std::memcpy(out + n, digits, count);
    return n + count;
  }
  const auto whole = static_cast<std::size_t>(before);
  if (whole >= count) {
    std::memcpy(out + n, digits, count);
    n += count;
    for (std::size_t i = count; i < whole; ++i) out[n++] = '0';
    std::memcpy(out + n, ".0", 2);
    return n + 2;
  }
  std::memcpy(out + n, digits, whole);
  n += whole;
  out[n++] = '.';
  std::memcpy(out + n, digits + whole, count - whole);
  return n + count - whole;
}

LineBuffer& LineBuffer::text(std::string_view s) {
  const std::size_t room = capacity - size_;
  const std::size_t take = s.size() < room ? s.size() : room;
  std::memcpy(data_ + size_, s.data(), take);
  size_ += take;
  return *this;
}

LineBuffer& LineBuffer::number(double value) {
  char digits[numberCapacity];
  return text({digits, formatNumber(value, digits)});
}

LineBuffer& LineBuffer::point(Point p) {
  text("(");
  number(p.x);
  text(", ");
  number(p.y);
  return text(")");
}

LineBuffer& LineBuffer::integer(std::int64_t value) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  return text({digits, static_cast<std::size_t>(result.ptr - digits)});
}

LineBuffer& LineBuffer::unsignedInteger(std::uint64_t value) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  return text({digits, static_cast<std::size_t>(result.ptr - digits)});
}

LineBuffer& LineBuffer::hex(std::uint32_t value) {
  char digits[16];
  const auto result = std::to_chars(digits, digits + sizeof digits, value, 16);
  return text({digits, static_cast<std::size_t>(result.ptr - digits)});
}

std::string numberText(double value) {
  char digits[LineBuffer::numberCapacity];
  return std::string(digits, formatNumber(value, digits));
}

std::string pointText(Point p) {
  LineBuffer line;
  return std::string(line.point(p).view());
}

}  // namespace touchmute
