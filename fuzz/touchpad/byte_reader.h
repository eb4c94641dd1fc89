// Reads a fuzz input as small choices; once the bytes run out every choice is 0, so any input,
// however short, decodes to a whole run.
#pragma once

#include <cstddef>
#include <cstdint>

namespace touchmute::fuzz::touchpad {

class ByteReader final {
 public:
  ByteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  bool empty() const { return next_ >= size_; }
  std::uint8_t byte() { return empty() ? 0 : data_[next_++]; }
  // A choice among `count` (count > 0).
  std::size_t pick(std::size_t count) { return byte() % count; }
  bool flag() { return byte() & 1; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t next_ = 0;
};

}  // namespace touchmute::fuzz::touchpad
