// The set of swallowed button numbers. Buttons 0 to 63 live in a bit mask, so the common path
// never allocates; any other number the platform reports goes to a small overflow list.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace touchmute {

class ButtonSet {
 public:
  bool contains(std::int64_t button) const {
    if (inMask(button)) return (mask_ >> button) & 1u;
    return std::find(others_.begin(), others_.end(), button) != others_.end();
  }
  void insert(std::int64_t button) {
    if (inMask(button)) {
      mask_ |= std::uint64_t{1} << button;
    } else if (!contains(button)) {
      others_.push_back(button);
    }
  }
  // True when the button was in the set.
  bool erase(std::int64_t button) {
    if (inMask(button)) {
      const bool had = (mask_ >> button) & 1u;
      mask_ &= ~(std::uint64_t{1} << button);
      return had;
    }
    const auto it = std::find(others_.begin(), others_.end(), button);
    if (it == others_.end()) return false;
    others_.erase(it);
    return true;
  }
  void clear() {
    mask_ = 0;
    others_.clear();
  }
  bool empty() const { return mask_ == 0 && others_.empty(); }

 private:
  static bool inMask(std::int64_t button) { return button >= 0 && button < 64; }

  std::uint64_t mask_ = 0;
  std::vector<std::int64_t> others_;
};

}  // namespace touchmute
