// How doubles and points are written in log lines and reports: the shortest digits that read
// back as the same double, always with a decimal point, never with an exponent.
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <string_view>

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

// The significant digits of a number text or of a scientific form, without leading or trailing
// zeros.
std::string significantDigits(std::string_view text) {
  std::string digits;
  for (char c : text) {
    if (c == 'e') break;
    if (c >= '0' && c <= '9' && !(digits.empty() && c == '0')) digits += c;
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  return digits;
}

// The number text must read back as the value and carry the standard library's shortest digits.
::testing::AssertionResult agreesWithTheStandardLibrary(double value) {
  const std::string text = numberText(value);
  if (std::strtod(text.c_str(), nullptr) != value) {
    return ::testing::AssertionFailure() << text << " does not read back";
  }
  char reference[64];
  const auto end =
      std::to_chars(reference, reference + sizeof reference, value, std::chars_format::scientific)
          .ptr;
  if (significantDigits(text) != significantDigits({reference, end})) {
    return ::testing::AssertionFailure()
           << text << " against " << std::string_view(reference, end - reference);
  }
  return ::testing::AssertionSuccess();
}

// Values with a few decimals take a quicker road than the general search for digits; both must
// give the same shortest digits. The reference is the standard library's shortest form.
TEST(NumberText, ShortestDigitsAgreeWithTheStandardLibraryOnRandomValues) {
  std::mt19937_64 random(20261216);
  for (int i = 0; i < 200000; ++i) {
    const double divisors[] = {1.0, 2.0, 4.0, 10.0, 100.0, 1000.0, 3.0};
    const auto numerator =
        static_cast<double>(static_cast<std::int64_t>(random() % 40000000) - 20000000);
    const double value = i % 2 == 0 ? numerator / divisors[random() % 7]
                                    : std::ldexp(numerator, -static_cast<int>(random() % 70));
    ASSERT_TRUE(agreesWithTheStandardLibrary(value));
  }
}

// The general search over the whole range of doubles: any bit pattern, and every power of two,
// where the next double below is nearer than the one above, so the nearest digits of a length
// can miss while others of that length read back.
TEST(NumberText, ShortestDigitsAgreeWithTheStandardLibraryAcrossTheWholeRange) {
  std::mt19937_64 random(11);
  for (int i = 0; i < 20000; ++i) {
    const std::uint64_t bits = random();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    if (!std::isfinite(value)) continue;
    ASSERT_TRUE(agreesWithTheStandardLibrary(value));
  }
  for (int power = -1074; power <= 1023; ++power) {
    const double value = std::ldexp(1.0, power);
    ASSERT_TRUE(agreesWithTheStandardLibrary(value)) << "2^" << power;
    ASSERT_TRUE(agreesWithTheStandardLibrary(std::nextafter(value, 0.0))) << "2^" << power;
  }
}

TEST(NumberText, PointText) {
  EXPECT_EQ(pointText({512.0, 384.5}), "(512.0, 384.5)");
  EXPECT_EQ(pointText({-12.25, 0.0}), "(-12.25, 0.0)");
}

}  // namespace
}  // namespace touchmute
