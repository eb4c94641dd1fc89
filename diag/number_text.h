// How the program writes numbers: doubles as the shortest digits that read back exactly (the
// standard library's), always with a decimal point and never with an exponent; points as
// "(x, y)". Everything formats into a fixed buffer, so tracing an event never allocates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "guard/event_services.h"

namespace touchmute {

// A line built in place. Text beyond the capacity is cut off.
class LineBuffer {
 public:
  LineBuffer& text(std::string_view s);
  LineBuffer& number(double value);
  LineBuffer& point(Point p);
  LineBuffer& integer(std::int64_t value);
  LineBuffer& unsignedInteger(std::uint64_t value);
  LineBuffer& hex(std::uint32_t value);  // lowercase, no leading zeros
  LineBuffer& boolean(bool value) { return text(value ? "true" : "false"); }

  std::string_view view() const { return {data_, size_}; }
  void clear() { size_ = 0; }

  // Shortest round-trip positional digits need at most this much room, the sign and ".0"
  // included: 309 digits for the largest double, "0." and 324 places for the smallest.
  static constexpr std::size_t numberCapacity = 400;
  static constexpr std::size_t capacity = 1024;

 private:
  char data_[capacity];
  std::size_t size_ = 0;
};

// Writes `value` in number text form into `out` (at least LineBuffer::numberCapacity bytes) and
// returns the length.
std::size_t formatNumber(double value, char* out);

std::string numberText(double value);
std::string pointText(Point p);

}  // namespace touchmute
