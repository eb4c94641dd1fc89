// How doubles and points are written in log lines and reports: the shortest digits that read
// back as the same double, always with a decimal point, never with an exponent.
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "diag/number_text.h"

namespace touchmute {
namespace {

TEST(NumberText, TableOfDoubles) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {512.0, "512.0"},
      {100.5, "100.5"},
      {1700000000.25, "1700000000.25"},
      {1700000000.0, "1700000000.0"},
      {0.0001, "0.0001"},
      {0.000123, "0.000123"},
      {9007199254740992.0, "9007199254740992.0"},  // 2^53
      {1e15, "1000000000000000.0"},
      {-12.25, "-12.25"},
      {-1280.0, "-1280.0"},
      {-0.5, "-0.5"},
      {0.1 + 0.2, "0.30000000000000004"},
      {0.1, "0.1"},
      {1.0 / 3.0, "0.3333333333333333"},
      {1e21, "1000000000000000000000.0"},
      {1e-7, "0.0000001"},
      {834.83984375, "834.83984375"},  // 1/256 steps, as trackpads report
      {447.12109375, "447.12109375"},
      {-0.00390625, "-0.00390625"},
  };
  for (const auto& c : cases) EXPECT_EQ(numberText(c.value), c.text) << c.text;
}

TEST(NumberText, ExtremesReadBackExactlyWithoutAnExponent) {
  for (const double value : {DBL_MAX, -DBL_MAX, DBL_MIN, DBL_TRUE_MIN, -DBL_TRUE_MIN,
                             std::nextafter(1.0, 2.0), std::nextafter(0.0001, 0.0)}) {
    const std::string text = numberText(value);
    EXPECT_EQ(text.find_first_of("eE"), std::string::npos) << text;
    EXPECT_NE(text.find('.'), std::string::npos) << text;
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), value) << text;
  }
}

// Our own rules over the range time stamps and coordinates live in: positional, a decimal point
// always, ".0" on whole numbers, and the same double back. Trackpads report 1/256 steps.
TEST(NumberText, PositionalFromATenThousandthToTwoToThe53) {
  std::mt19937_64 random(20261217);
  for (int i = 0; i < 100000; ++i) {
    const auto steps = static_cast<double>(random() % (1u << 20));  // 1/256 steps below 4096
    double value = std::ldexp(steps / 256.0, static_cast<int>(random() % 58) - 24);
    if (i % 3 == 0) value = std::floor(value);
    if (value < 0.0001 || value > 9007199254740992.0) continue;
    for (const double signedValue : {value, -value}) {
      const std::string text = numberText(signedValue);
      ASSERT_EQ(text.find_first_of("eE"), std::string::npos) << text;
      ASSERT_NE(text.find('.'), std::string::npos) << text;
      ASSERT_EQ(std::strtod(text.c_str(), nullptr), signedValue) << text;
      if (std::floor(value) == value) {
        ASSERT_TRUE(text.ends_with(".0")) << text;
      }
    }
  }
}

TEST(NumberText, PointText) {
  EXPECT_EQ(pointText({512.0, 384.5}), "(512.0, 384.5)");
  EXPECT_EQ(pointText({-12.25, 0.0}), "(-12.25, 0.0)");
}

}  // namespace
}  // namespace touchmute
