/*
 * Table-driven checks of the two text parsers: parse_photon_count must take only a whole unsigned
 * decimal count from 1 up to 2^64-1, and parse_real_option only one finite decimal number with
 * nothing before or after it. Each case puts its text in SCOPED_TRACE so a failing row can be
 * found. The last two tests pin down that negative zero keeps its sign and that only the bytes
 * inside the given view are read.
 */
#include "model/parse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace raylume {
namespace {

TEST(ParsePhotonCount, AcceptsWholeDecimalCountsOnly) {
  struct Case {
    std::string text;
    std::optional<std::uint64_t> count;
  };
  // Leading zeros are skipped before the range check, so forty zeros in front of 2^64-1 still
  // parse, while one more than 2^64-1 is refused.
  const Case cases[] = {
      {"1", 1},
      {"007", 7},
      {"10000", 10000},
      {"18446744073709551615", 18446744073709551615u},
      {std::string(22, '0') + "1", 1},
      {std::string(40, '0') + "18446744073709551615", 18446744073709551615u},
      {"18446744073709551616", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"0", std::nullopt},
      {"000", std::nullopt},
      {"", std::nullopt},
      {"-1", std::nullopt},
      {"+5", std::nullopt},
      {" 5", std::nullopt},
      {"5 ", std::nullopt},
      {"0x10", std::nullopt},
      {"1e3", std::nullopt},
      {"12a", std::nullopt},
      {"00 1", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("text '" + c.text + "'");
    EXPECT_EQ(parse_photon_count(c.text), c.count);
  }
}

TEST(ParseRealOption, AcceptsOneWholeFiniteNumber) {
  struct Case {
    const char* text;
    std::optional<double> value;
  };
  // 1e400 and -1e400 overflow a double and are refused rather than read as infinities; "1e" has an
  // exponent mark with no digits after it.
  constexpr Case kCases[] = {
      {"12", 12.0},    {"-3.5", -3.5}, {"+0.25", 0.25}, {"1e3", 1000.0}, {"2.5E-1", 0.25},
      {".5", 0.5},     {"5.", 5.0},    {"-90", -90.0},  {"1e308", 1e308}, {"532.5", 532.5},
      {"", std::nullopt},     {" 1", std::nullopt},  {"1 ", std::nullopt},   {"1,5", std::nullopt},
      {"1.5x", std::nullopt}, {"0.5.", std::nullopt}, {"inf", std::nullopt},  {"nan", std::nullopt},
      {"1e999", std::nullopt}, {"1e400", std::nullopt}, {"-1e400", std::nullopt}, {"abc", std::nullopt},
      {"--5", std::nullopt},  {"1e", std::nullopt},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string("text '") + c.text + "'");
    EXPECT_EQ(parse_real_option(c.text), c.value);
  }
}

TEST(ParseRealOption, KeepsTheSignOfZero) {
  const auto value = parse_real_option("-0");
  ASSERT_TRUE(value);
  EXPECT_TRUE(std::signbit(*value));
}

// The view ends at the 5 while "junk" still follows it in memory, so 2.5 coming back shows nothing
// past the view's length is read.
TEST(ParseRealOption, ReadsOnlyTheGivenLength) {
  const std::string text = "2.5junk";
  EXPECT_EQ(parse_real_option(std::string_view(text).substr(0, 3)), 2.5);
}

}  // namespace
}  // namespace raylume
