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

// The doubles it must give on any machine, whatever the C library: exact
// Pythagorean triples, and values of rows of the built-in designs and others
// as x86-64 glibc's hypot gives them (whose steps it takes).
TEST(RadialDistance, GivesTheSameDoublesOnEveryMachine) {
  struct Case {
    double x, y, distance;
  };
  const Case cases[] = {
      {3.0, 4.0, 5.0},
      {-5.0, 12.0, 13.0},
      {0x1p+0, 0x1p+0, 0x1.6a09e667f3bcdp+0},
      {0x1.999999999999ap-4, 0x1.999999999999ap-3, 0x1.c9f25c5bfeddap-3},
      {0x1.5555555555555p-1, 0x1.5555555555555p-2, 0x1.7d9f4cf754635p-1},
      {0x1.8729c25173428p+0, 0x1.31dfaad91cfd5p-2, 0x1.8e914404c0b2fp+0},
      {-0x1.20e3405515ae9p+2, 0x1.98cd241d60028p-1, 0x1.255f51bd1671ep+2},
      {0x1.bff2ee48e053p-333, 0x1.4ff632b6a83e4p-331, 0x1.62227e32c4934p-331},
      {0x1.5afbf6dcc2da5p+401, -0x1.3d3e2388029bbp+396, 0x1.5b203695b3de7p+401},
      {0x1.0000000000001p+0, 0x1p+0, 0x1.6a09e667f3bcdp+0},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(same_double(radial_distance(c.x, c.y), c.distance)) << c.x << ", " << c.y;
    EXPECT_TRUE(same_double(radial_distance(c.y, c.x), c.distance)) << c.y << ", " << c.x;
  }
}

// Beside the library it stands in for: glibc 2.35 and later on x86-64, whose
// hypot takes these steps without a fused multiply-add. (Elsewhere the
// library's own hypot may differ in the last bit; this one does not.)
#if defined(__GLIBC__) && defined(__x86_64__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 35))
constexpr bool kBesideItsLibrary = true;
#else
constexpr bool kBesideItsLibrary = false;
#endif

TEST(RadialDistance, IsTheLibraryHypotOnTheEdgesOfItsRange) {
  if (!kBesideItsLibrary) GTEST_SKIP() << "the C library here is not x86-64 glibc 2.35 or later";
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
  if (!kBesideItsLibrary) GTEST_SKIP() << "the C library here is not x86-64 glibc 2.35 or later";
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
