// The console's number words: durations must come out exact to the nanosecond (a double would
// turn 4.35 s into 4349999999 ns), and every malformed or out-of-range word is refused.
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include <gtest/gtest.h>

#include "platform/sim/console/console_numbers.h"

namespace touchmute::sim {
namespace {

// Checks the parsers for durations, offsets and integers with words at and just past the edges of
// what they accept. Each parser answers with an optional value and a problem text that can follow
// the word in an error message. A case whose nanos is empty is a word to be refused, and the loop
// over the cases requires a problem text for exactly those words.
struct DurationCase {
  std::string_view word;
  std::optional<std::uint64_t> nanos;
};

TEST(ConsoleNumbers, DurationsAreExactNanosecondsOrRefused) {
  // The largest count is 18446744073709551615 ns. With the point nine digits from the end it is
  // the longest duration in s, with six the longest in ms; one nanosecond more must be refused,
  // not wrapped.
  constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  const DurationCase cases[] = {
      {"0ms", 0},
      {"0s", 0},
      {"120ms", 120'000'000},
      {"1.5s", 1'500'000'000},
      {"4.35s", 4'350'000'000},
      {"0.1s", 100'000'000},
      {"0.000001ms", 1},
      {"0.000000001s", 1},
      {"2.500000000000s", 2'500'000'000},  // zeros past the nanosecond change nothing
      {"007ms", 7'000'000},
      {"18446744073.709551615s", max},
      {"18446744073709.551615ms", max},
      {"18446744073.709551616s", std::nullopt},
      {"99999999999999999999s", std::nullopt},
      {"0.0000001ms", std::nullopt},  // a tenth of a nanosecond
      {"1.0000000001s", std::nullopt},
      {"5", std::nullopt},
      {"1.5", std::nullopt},
      {"ms", std::nullopt},
      {"s", std::nullopt},
      {".5s", std::nullopt},
      {"5.s", std::nullopt},
      {"-1s", std::nullopt},
      {"+1s", std::nullopt},
      {"1e3ms", std::nullopt},
      {"1,5s", std::nullopt},
      {"1.2.3s", std::nullopt},
      {"5Ms", std::nullopt},
      {"2min", std::nullopt},
      {"", std::nullopt},
  };
  for (const DurationCase& c : cases) {
    const NumberWord<std::uint64_t> parsed = parseDuration(c.word);
    // Both sides are optionals, so a refused word that came back as 0 would fail here.
    EXPECT_EQ(parsed.value, c.nanos) << c.word;
    EXPECT_EQ(parsed.problem.empty(), c.nanos.has_value()) << c.word;
  }
}

TEST(ConsoleNumbers, AMissingUnitIsToldApartFromGarbage) {
  EXPECT_EQ(parseDuration("250").problem, "has no unit (ms or s)");
  EXPECT_EQ(parseDuration("soon").problem, "is not a number of ms or s");
}

TEST(ConsoleNumbers, OffsetsAreFiniteDecimalNumbers) {
  EXPECT_EQ(parseOffset("-12.25").value, -12.25);
  EXPECT_EQ(parseOffset("0.1").value, 0.1);
  EXPECT_EQ(parseOffset("3e2").value, 300.0);
  // Negative zero compares equal to 0.0, so the sign of the result is not checked.
  EXPECT_EQ(parseOffset("-0").value, 0.0);
  // 1e400 is well formed but beyond the largest double, about 1.8e308, and must not become
  // infinity.
  for (const std::string_view bad :
       {"", "nan", "inf", "-inf", "1e400", "0x10", "+1", "1.5px", "--1", "1 "}) {
    EXPECT_FALSE(parseOffset(bad).value) << bad;
  }
}

TEST(ConsoleNumbers, IntegersFitSigned64Bits) {
  // The negative side reaches one further: 9223372036854775808 fits with a minus sign and not
  // without.
  EXPECT_EQ(parseInteger("-9223372036854775808").value, std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(parseInteger("9223372036854775807").value, std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(parseInteger("-0").value, 0);
  // A leading zero does not mean octal, which would give 320.
  EXPECT_EQ(parseInteger("0500").value, 500);
  EXPECT_EQ(parseInteger("9223372036854775808").problem, "does not fit in 64 bits");
  EXPECT_EQ(parseInteger("-9223372036854775809").problem, "does not fit in 64 bits");
  for (const std::string_view bad : {"", "-", "+5", "1.0", "1e3", "12abc", "0x1f"}) {
    EXPECT_EQ(parseInteger(bad).problem, "is not an integer") << bad;
  }
}

}  // namespace
}  // namespace touchmute::sim
