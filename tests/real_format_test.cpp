#include "model/real_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace raylume {
namespace {

std::string printf_17g(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

std::string format_real_text(double value) {
  char text[kRealScratchBytes];
  char* end = format_real(text, value);
  EXPECT_LE(end - text, kMaxRealChars);
  return std::string(text, end);
}

void expect_like_printf(double value) {
  ASSERT_EQ(format_real_text(value), printf_17g(value)) << std::hexfloat << value;
}

// The value and its neighbours a few ulps either side.
void add_with_neighbours(std::vector<double>& values, double value) {
  double below = value;
  double above = value;
  values.push_back(value);
  for (int i = 0; i < 3; ++i) {
    below = std::nextafter(below, -std::numeric_limits<double>::infinity());
    above = std::nextafter(above, std::numeric_limits<double>::infinity());
    values.push_back(below);
    values.push_back(above);
  }
}

// Doubles whose exact decimal value has 18 significant digits ending in 5, so
// that the 17th digit is an exact tie: m * 2^-j = m * 5^j / 10^j with m odd.
std::vector<double> exact_ties() {
  std::vector<double> ties;
  double five_to_j = 1.0;
  for (int j = 1; j <= 25; ++j) {
    five_to_j *= 5.0;
    const double low = std::ceil(1e17 / five_to_j);
    const double high = std::min(1e18 / five_to_j, 9007199254740992.0);  // m must be exact
    int taken = 0;
    for (double m = low; m < high && taken < 40; m += 1.0) {
      if (std::fmod(m, 2.0) == 0.0) continue;
      ties.push_back(std::ldexp(m, -j));
      ++taken;
    }
  }
  return ties;
}

TEST(FormatReal, QuotedForms) {
  struct Case {
    double value;
    const char* text;
  };
  const Case kCases[] = {{400.0, "400"},
                         {1.0, "1"},
                         {0.0, "0"},
                         {-0.0, "-0"},
                         {0.1, "0.10000000000000001"},
                         {0.075, "0.074999999999999997"},
                         {1e-7, "9.9999999999999995e-08"},
                         {std::ldexp(1.0, -25), "2.9802322387695312e-08"},  // a tie, to even
                         {1e16, "10000000000000000"},
                         {1e17, "1e+17"},
                         {0.0001, "0.0001"},
                         {1e-5, "1.0000000000000001e-05"},
                         {std::numeric_limits<double>::denorm_min(), "4.9406564584124654e-324"},
                         {std::numeric_limits<double>::max(), "1.7976931348623157e+308"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(format_real_text(c.value), c.text);
  }
}

TEST(FormatReal, MatchesPrintfOnAwkwardClasses) {
  std::vector<double> values = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::min(),
                                std::numeric_limits<double>::max(), std::numeric_limits<double>::denorm_min(),
                                std::nextafter(std::numeric_limits<double>::min(), 0.0),  // largest subnormal
                                0.30000000000000004, 2.220446049250313e-16, 44.875, 0.042426406871192854};
  for (int e = -1074; e <= 1023; ++e) values.push_back(std::ldexp(1.0, e));
  for (int e = -1074; e <= -1022; ++e) values.push_back(std::ldexp(3.0, e));
  for (int e = -323; e <= 308; ++e) {
    add_with_neighbours(values, std::strtod(("1e" + std::to_string(e)).c_str(), nullptr));
  }
  // Every decade around the switches between fixed and exponent form.
  for (const double edge : {1e-6, 1e-5, 1e-4, 1e-3, 1e15, 1e16, 1e17, 1e18}) {
    add_with_neighbours(values, edge);
    add_with_neighbours(values, edge * 9.99999999999999);
  }
  for (const double tie : exact_ties()) add_with_neighbours(values, tie);
  // Integers up to 2^53 and beyond, where fewer than 17 digits are significant.
  for (double n = 1.0; n < 1e25; n = n * 3.0 + 1.0) add_with_neighbours(values, n);
  for (const double n : {9007199254740991.0, 9007199254740992.0, 9007199254740994.0, 123456789012345678.0,
                         18446744073709551615.0}) {
    add_with_neighbours(values, n);
  }
  for (const double value : values) {
    expect_like_printf(value);
    expect_like_printf(-value);
  }
}

TEST(FormatReal, TheDirectRouteDecidesEveryExactTie) {
  // The 128-bit powers that reach these are exact, so no tie needs the fallback.
  char text[kRealScratchBytes];
  for (const double tie : exact_ties()) {
    RealFormatRoute route;
    format_real_traced(text, tie, route);
    EXPECT_EQ(route, RealFormatRoute::direct) << std::hexfloat << tie;
  }
}

TEST(FormatReal, MatchesPrintfOnRandomDoubles) {
  std::mt19937_64 bits(20261212);
  for (int i = 0; i < 1000000; ++i) {
    const double value = std::bit_cast<double>(bits());
    if (!std::isnan(value)) expect_like_printf(value);
  }
  // Log-uniform over the magnitudes a path file holds.
  std::uniform_real_distribution<double> exponent(-12.0, 20.0);
  for (int i = 0; i < 200000; ++i) expect_like_printf(std::pow(10.0, exponent(bits)));
}

}  // namespace
}  // namespace raylume
