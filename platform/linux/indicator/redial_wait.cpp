#include "platform/linux/indicator/redial_wait.h"

#include <algorithm>

namespace touchmute::indicator {

std::int64_t RedialWait::next(double unit) {
  const std::int64_t base = baseMs_;
  baseMs_ = std::min(capMs, baseMs_ * 2);
  const double spread = (std::clamp(unit, 0.0, 1.0) - 0.5) * 0.2;
  return base + static_cast<std::int64_t>(static_cast<double>(base) * spread);
}

}  // namespace touchmute::indicator
