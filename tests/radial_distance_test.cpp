// The Newton searches' radial distance against the C library's hypot: the
// same double, bit for bit, or the stored paths would change.
#include "model/radial_distance.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

#include "tests/radial_distance_pairs.h"

namespace raylume {
namespace {

using testing::same_double;

TEST(RadialDistance, IsTheLibraryHypotOnTheEdgesOfItsRange) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  const double values[] = {0.0,      -0.0,     1.0,        -1.0,       3.0,       4.0,        0x1p500,
                           0x1p501,  0x1p-400, 0x1p-401,   0x1p-54,    0x1p-53,   DBL_MIN,    DBL_TRUE_MIN,
                           DBL_MAX,  inf,      -inf,       nan,        1e-154,    1.8628385623252548e-154,
                           1e154,    6.5,      0.1,        2.0 / 3.0,  1.0 + DBL_EPSILON};
  for (const double x : values) {
    for (const double y : values) {
      EXPECT_TRUE(same_double(radial_distance(x, y), std::hypot(x, y))) << x << ", " << y;
    }
  }
}

TEST(RadialDistance, IsTheLibraryHypotOnRandomPairs) {
  std::mt19937_64 random(2026);
  for (int kind = 0; kind < testing::kPairKinds; ++kind) {
    int mismatches = 0;
    for (int i = 0; i < 400000; ++i) {
      const auto [x, y] = testing::random_pair(kind, random);
      if (!same_double(radial_distance(x, y), std::hypot(x, y)) && ++mismatches <= 5) {
        ADD_FAILURE() << "kind " << kind << ": " << x << ", " << y;
      }
    }
    EXPECT_EQ(mismatches, 0) << "kind " << kind;
  }
}

}  // namespace
}  // namespace raylume
