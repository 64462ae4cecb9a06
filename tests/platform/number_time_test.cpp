/*
 * Fixes the text forms of numbers and UTC times in both directions where both exist. Formatting
 * gives the shortest text that reads back to the same float, and parsing takes the whole text or
 * nothing, without skipping blanks. Integers out of range are refused, whereas floats out of range
 * become infinity or zero. Time stamps are cut down to the second or millisecond.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/number_text.hpp"
#include "platform/time_text.hpp"

namespace dusklane {
namespace {

using number_text::WholeFloat;

TEST(NumberText, FloatsUseTheShortestRoundTripTextAtTheirWidth) {
  struct Case {
    double value;
    const char* bare;
    const char* with_point;
  };
  // with_point adds ".0" only to finite whole numbers, so 0.1, NaN and -inf read the same in both
  // columns. Very large and very small values are written out without an exponent, and negative
  // zero keeps its sign.
  const Case f64_cases[] = {
      {0.1, "0.1", "0.1"},
      {3.0, "3", "3.0"},
      {-2.5, "-2.5", "-2.5"},
      {-0.0, "-0", "-0.0"},
      {1e21, "1000000000000000000000", "1000000000000000000000.0"},
      {1e-7, "0.0000001", "0.0000001"},
      {0.30000000000000004, "0.30000000000000004", "0.30000000000000004"},
      {std::nan(""), "NaN", "NaN"},
      {-INFINITY, "-inf", "-inf"},
  };
  for (const Case& c : f64_cases) {
    EXPECT_EQ(number_text::format_f64(c.value), c.bare);
    EXPECT_EQ(number_text::format_f64(c.value, WholeFloat::with_point), c.with_point);
  }
  // At f32 width 0.1f is "0.1", not the double expansion of the same bits.
  EXPECT_EQ(number_text::format_f32(0.1f), "0.1");
  EXPECT_EQ(number_text::format_f32(-6.25f, WholeFloat::with_point), "-6.25");
  EXPECT_EQ(number_text::format_f32(128.0f, WholeFloat::with_point), "128.0");
  // Widening to double first keeps the rounding error of the float, and at double width it takes
  // all these digits to read back the same value. Format a float with format_f32 to avoid that.
  EXPECT_EQ(number_text::format_f64(static_cast<double>(0.1f)), "0.10000000149011612");
}

TEST(NumberText, ParsesWholeNumbersStrictly) {
  EXPECT_EQ(number_text::parse_integer<std::int64_t>("42"), 42);
  EXPECT_EQ(number_text::parse_integer<std::int64_t>("+42"), 42);
  EXPECT_EQ(number_text::parse_integer<std::int64_t>("-0042"), -42);
  // The magnitude is one more than the largest positive value, so the range check has to take the
  // sign into account; the same digits without "-" are refused below.
  EXPECT_EQ(number_text::parse_integer<std::int64_t>("-9223372036854775808"), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(number_text::parse_integer<std::uint32_t>("+4294967295"), 4294967295u);
  const char* rejected_signed[] = {"", "+", "-", "+-1", "++1", " 1", "1 ", "1.0", "0x10", "9223372036854775808"};
  for (const char* text : rejected_signed) {
    EXPECT_FALSE(number_text::parse_integer<std::int64_t>(text)) << text;
  }
  // An unsigned type refuses the minus sign itself, even for "-0", while a leading "+" is
  // accepted.
  for (const char* text : {"-1", "-0", "4294967296"}) {
    EXPECT_FALSE(number_text::parse_integer<std::uint32_t>(text)) << text;
  }
  EXPECT_EQ(number_text::format_integer(std::int64_t{-9000}), "-9000");
}

TEST(NumberText, ParsesFloats) {
  struct Case {
    const char* text;
    double value;
  };
  // A missing digit on one side of the point is fine. An exponent beyond the range is not a
  // failure: 1e400 gives infinity and 1e-400 gives zero, so callers that need a finite number must
  // check for it.
  const Case accepted[] = {
      {"1.5", 1.5},        {"+1.5", 1.5},   {".5", 0.5},       {"5.", 5.0},
      {"-2e3", -2000.0},   {"1E-2", 0.01},  {"inf", INFINITY}, {"-Infinity", -INFINITY},
      {"1e400", INFINITY}, {"1e-400", 0.0},
  };
  for (const Case& c : accepted) EXPECT_EQ(number_text::parse_f64(c.text), c.value) << c.text;
  // NaN is unequal to itself and would fail the comparison in the table loop.
  EXPECT_TRUE(std::isnan(*number_text::parse_f64("NaN")));
  for (const char* text : {"", "+", "1,5", " 1", "1 ", "0x10", "nan(1)", "+-1", "e5"}) {
    EXPECT_FALSE(number_text::parse_f64(text)) << text;
  }
  EXPECT_EQ(number_text::parse_f32("120.5"), 120.5f);
  // The largest float is about 3.4e38, so this is infinite at f32 width although a double could
  // hold it.
  EXPECT_EQ(number_text::parse_f32("1e39"), INFINITY);
}

TEST(TimeText, FormatsUtcStamps) {
  using namespace std::chrono;
  struct Case {
    system_clock::time_point when;
    const char* seconds;
    const char* millis;
  };
  // One millisecond before the epoch must round down to 23:59:59 plus 999 ms; cutting toward zero
  // would give 00:00:00 of the next day. The last row is a leap day in a century year divisible by
  // 400.
  const Case cases[] = {
      {system_clock::time_point{}, "1970-01-01T00:00:00Z", "1970-01-01T00:00:00.000Z"},
      {system_clock::time_point{milliseconds(1738310709123)}, "2025-01-31T08:05:09Z", "2025-01-31T08:05:09.123Z"},
      // Fractions are cut, never rounded up into the next second.
      {system_clock::time_point{microseconds(1738310709999999)}, "2025-01-31T08:05:09Z", "2025-01-31T08:05:09.999Z"},
      {system_clock::time_point{milliseconds(-1)}, "1969-12-31T23:59:59Z", "1969-12-31T23:59:59.999Z"},
      {system_clock::time_point{seconds(951782400)}, "2000-02-29T00:00:00Z", "2000-02-29T00:00:00.000Z"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(time_text::utc_seconds(c.when), c.seconds);
    EXPECT_EQ(time_text::utc_millis(c.when), c.millis);
  }
  // The current time cannot be compared with a fixed text, so only the length is: 10 for the date,
  // 1 for "T", 8 for the time, 4 for the fraction and 1 for "Z".
  EXPECT_EQ(time_text::now_utc_millis().size(), 24u);
}

}  // namespace
}  // namespace dusklane
