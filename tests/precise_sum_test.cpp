#include "analysis/precise_sum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace raylume {
namespace {

// Known sums that a plain running sum gets wrong: its error grows with the
// count of terms, or a large term swallows the small ones around it.
TEST(PreciseSum, IsTheExactSumToARounding) {
  struct Case {
    const char* name;
    std::vector<double> terms;
    std::size_t repeat;
    double sum;
  };
  const Case cases[] = {
      // 1e7 times the double nearest 0.1 is 1e6 + 5.55e-11, and the double
      // nearest that is 1e6; a plain sum ends near 999999.99984.
      {"ten million tenths", {0.1}, 10000000, 1e6},
      {"a small term between large ones", {1e16, 1.0, -1e16}, 1, 1.0},
      {"small terms around a huge one", {1.0, 1e100, 1.0, -1e100}, 1, 2.0},
      {"nothing", {}, 1, 0.0},
      // Each 1e-16 is below half a rounding of the running sum: a plain sum
      // loses them all, 1e-10 together.
      {"a million crumbs", {1.0, 1e-16}, 1000000, 1e6 + 1e-10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PreciseSum sum;
    for (std::size_t k = 0; k < c.repeat; ++k) {
      for (const double term : c.terms) add(sum, term);
    }
    EXPECT_EQ(value(sum), c.sum);
  }
}

TEST(PreciseSum, BeyondTheLargestDoubleIsNotFinite) {
  PreciseSum sum;
  add(sum, 1e308);
  add(sum, 1e308);
  EXPECT_FALSE(std::isfinite(value(sum)));
}

}  // namespace
}  // namespace raylume
