#include "diag/number_text.h"

#include <charconv>
#include <cmath>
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

  // The shortest round-trip digits come from the scientific form; they are then laid out
  // positionally, so no exponent ever shows.
  char scientific[32];
  const auto result = std::to_chars(scientific, scientific + sizeof scientific, magnitude,
                                    std::chars_format::scientific);
  const char* const end = result.ptr;
  const char* const e = static_cast<const char*>(
      std::memchr(scientific, 'e', static_cast<std::size_t>(end - scientific)));
  char digits[24];
  std::size_t count = 0;
  for (const char* p = scientific; p < e; ++p) {
    if (*p != '.') digits[count++] = *p;
  }
  int exponent = 0;
  std::from_chars(e + (e[1] == '+' ? 2 : 1), end, exponent);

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
