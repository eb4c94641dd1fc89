/*
 * Formats numbers and points into caller-owned or stack buffers. LineBuffer's numeric methods
 * write digits to a small local array and pass them to text, which alone moves size_ and enforces
 * the capacity. The string-returning helpers reuse the same formatting, so both routes give
 * identical text.
 */
#include "diag/number_text.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace touchmute {

std::size_t formatNumber(double value, char* out) {
  // Handled apart because to_chars may add a sign or a suffix to a NaN.
  if (std::isnan(value)) {
    std::memcpy(out, "nan", 3);
    return 3;
  }
  // The fixed form with no precision asked is the shortest digits that read back, laid out
  // positionally, so no exponent ever shows; "-0" and "-inf" keep their sign.
  char* const end =
      std::to_chars(out, out + LineBuffer::numberCapacity, value, std::chars_format::fixed).ptr;
  const auto length = static_cast<std::size_t>(end - out);
  // A whole number such as 5 arrives as "5" and leaves as "5.0"; 0.5 already has its point, and
  // infinities stay bare.
  if (std::isinf(value) || std::memchr(out, '.', length) != nullptr) return length;
  std::memcpy(end, ".0", 2);
  return length + 2;
}

LineBuffer& LineBuffer::text(std::string_view s) {
  // size_ never exceeds capacity, so this cannot wrap; with 1020 bytes held, a ten-byte text adds
  // only its first 4.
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
