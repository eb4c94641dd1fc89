/*
 * Keeps a point on the displays. The clamped x decides the limit for y: (-10, 850) becomes (-10,
 * 800), while (10, 850) stays.
 */
#include "platform/sim/screen.h"

namespace touchmute::sim {

namespace {

double clampCoordinate(double value, double low, double high) {
  if (!(value >= low)) return low;  // NaN included
  return value > high ? high : value;
}

}  // namespace

Point SimScreen::clamp(Point p) {
  const double x = clampCoordinate(p.x, -1280.0, 1440.0);
  const double y = clampCoordinate(p.y, 0.0, x < 0.0 ? 800.0 : 900.0);
  return {x, y};
}

}  // namespace touchmute::sim
