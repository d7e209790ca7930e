/*
 * Tests the geometry of a single facet outline, where a hexagon is given by its flat-to-flat size
 * and a disc by its diameter. The tests cover point containment at flats, corners and rims, area
 * and reach against a counted grid, nearest and farthest distance from the axis, and overlap
 * between pairs. Each test runs a table of cases under SCOPED_TRACE, so a failure names its case.
 * Boundary points sit a relative 1e-7 inside or outside an edge, so no case rests on rounding.
 */
#include "trace/facet_outline.h"

#include <gtest/gtest.h>

#include <cmath>

#include "model/units.h"

namespace raylume {
namespace {

// sqrt(3) to double precision, used for the hexagon's corner reach of size / sqrt(3), which is
// 0.6928 m for a 1.2 m hexagon.
constexpr double kSqrt3 = 1.7320508075688772;

// The same size_m field holds the flat-to-flat width for a hexagon and the diameter for a disc.
FacetOutline hexagon(double x, double y, double size) { return {FacetShape::hexagon, x, y, size}; }
FacetOutline disc(double x, double y, double diameter) { return {FacetShape::round, x, y, diameter}; }

// A hexagon 1.2 m flat to flat has its flats 0.6 m from its centre along x
// and at +-60 degrees, and its corners 1.2 / sqrt(3) m out at 30 + 60 k
// degrees, straight up among them.
TEST(FacetOutline, AHexagonHoldsItsFlatsAndCornersAndNothingBeyond) {
  const double corner = 1.2 / kSqrt3;
  struct Case {
    const char* name;
    FacetOutline outline;
    double x, y;
    bool inside;
  };
  // Worked case: the flat facing 60 degrees has its normal along (0.5, sqrt(3)/2), and (0.3,
  // 0.5196) projects to 0.15 + 0.45 = 0.6, exactly on it. The last hexagon case puts 0.6928 along
  // x, past the 0.6 flat, so the corners lie on y and the flats on x.
  const Case cases[] = {
      {"the centre", hexagon(2, 3, 1.2), 2, 3, true},
      {"on the flat facing +x", hexagon(0, 0, 1.2), 0.6, 0, true},
      {"just beyond it", hexagon(2, 3, 1.2), 2.6000001, 3, false},
      {"on the flat facing 60 degrees", hexagon(0, 0, 1.2), 0.3, 0.6 * kSqrt3 / 2 * 1.0000001, false},
      {"just inside it", hexagon(0, 0, 1.2), 0.3, 0.6 * kSqrt3 / 2 * 0.9999999, true},
      {"the corner straight up", hexagon(0, 0, 1.2), 0, corner * 0.9999999, true},
      {"beyond the corner", hexagon(0, 0, 1.2), 0, corner * 1.0000001, false},
      {"along x as far as the corner is up", hexagon(0, 0, 1.2), corner * 0.9999999, 0, false},
      {"a disc's rim", disc(0, 0, 1.2), 0, -0.6, true},
      {"just beyond the rim", disc(1, 1, 1.2), 1 + 0.6 * std::cos(0.3) * 1.0000001, 1 + 0.6 * std::sin(0.3), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(outline_contains(c.outline, c.x, c.y), c.inside);
  }
}

// The area, and the reach, counted: the points of a fine grid over the
// outline's box that it holds, against (sqrt(3) / 2) s^2 and pi d^2 / 4; and
// no point held lies farther from the centre than the reach.
TEST(FacetOutline, AreaAndReachAgreeWithThePointsItHolds) {
  for (const FacetOutline& outline : {hexagon(0.3, -0.2, 1.2), disc(-1, 2, 0.8)}) {
    SCOPED_TRACE(outline.shape == FacetShape::hexagon ? "hexagon" : "disc");
    // For these sizes the hexagon area is 0.866 * 1.44 = 1.247 m^2 and the disc area is pi * 0.64
    // / 4 = 0.503 m^2.
    const double expected_area = outline.shape == FacetShape::hexagon ? kSqrt3 / 2 * 1.2 * 1.2 : kPi * 0.8 * 0.8 / 4;
    EXPECT_NEAR(outline_area(outline), expected_area, 1e-15);
    constexpr int kSteps = 1000;
    // The hexagon's reach of 0.693 m and the disc's of 0.4 m both fall inside a half-width of
    // size_m.
    const double half = outline.size_m;  // wider than any reach
    // With 1000 steps over 2.4 m, the hexagon's cells are 2.4 mm wide, and each is sampled at its
    // midpoint.
    const double step = 2 * half / kSteps;
    int held = 0;
    double farthest = 0;
    for (int i = 0; i < kSteps; ++i) {
      for (int j = 0; j < kSteps; ++j) {
        const double dx = -half + (i + 0.5) * step;
        const double dy = -half + (j + 0.5) * step;
        if (!outline_contains(outline, outline.center_x_m + dx, outline.center_y_m + dy)) continue;
        ++held;
        farthest = std::max(farthest, std::hypot(dx, dy));
      }
    }
    // Held cells times cell area approximate the area; the 0.3% tolerance absorbs the cells cut by
    // the boundary.
    EXPECT_NEAR(held * step * step / expected_area, 1.0, 0.003);
    EXPECT_LE(farthest, outline_reach(outline));
    // The farthest held midpoint must land within two steps of the reach, so an overstated reach
    // fails as surely as an understated one.
    EXPECT_GT(farthest, outline_reach(outline) - 2 * step);
  }
}

TEST(FacetOutline, NearestAndFarthestFromTheAxis) {
  const double corner = 1.2 / kSqrt3;
  struct Case {
    const char* name;
    FacetOutline outline;
    double nearest, farthest;
  };
  // Worked case: the hexagon at (3, 0) turns a flat to the axis at 3 - 0.6 = 2.4. Its far corners
  // sit at x = 3.6, y = +-corner / 2, at +-30 degrees. The one at (0, 3) points a corner down, at
  // 3 - 0.693.
  const Case cases[] = {
      {"a flat towards the axis", hexagon(3, 0, 1.2), 2.4, std::hypot(3.6, corner / 2)},
      {"a corner towards the axis", hexagon(0, 3, 1.2), 3 - corner, 3 + corner},
      {"over the axis", hexagon(0.1, 0, 1.2), 0, std::hypot(0.7, corner / 2)},
      {"a disc", disc(3, 4, 2), 4, 6},
      {"a disc over the axis", disc(0.5, 0, 2), 0, 1.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(nearest_to_axis(c.outline), c.nearest, 1e-15);
    EXPECT_NEAR(farthest_from_axis(c.outline), c.farthest, 1e-15);
  }
}

// Outlines that touch do not overlap, nor do they a nanometre closer; ten
// nanometres closer, they do. Hexagons meet flat to flat along x and at 60
// degrees, corner to corner along y.
TEST(FacetOutline, OverlapIsMoreThanTouching) {
  // Multiplying a centre distance by closer pulls the outlines in by 1e-8 of it, about 12 nm at a
  // 1.2 m pitch; farther pushes them 1 nm apart.
  const double corner = 1.2 / kSqrt3;
  const double closer = 1 - 1e-8;
  const double farther = 1 + 1e-9;
  struct Case {
    const char* name;
    FacetOutline a, b;
    bool overlap;
  };
  // Touching distances: 0.6 + 0.3 = 0.9 for the two hexagon sizes, 0.6 + 0.2 = 0.8 for a disc at a
  // flat, corner + 0.2 at a corner, and 1 = |(0.6, 0.8)| for two unit discs.
  const Case cases[] = {
      {"flat to flat", hexagon(0, 0, 1.2), hexagon(1.2, 0, 1.2), false},
      {"flat to flat, closer", hexagon(0, 0, 1.2), hexagon(1.2 * closer, 0, 1.2), true},
      {"flat to flat, within the rounding", hexagon(0, 0, 1.2), hexagon(1.2 - 9e-10, 0, 1.2), false},
      {"discs within the rounding", disc(0, 0, 1), disc(1 - 9e-10, 0, 1), false},
      {"flat to flat at 60 degrees, apart", hexagon(0, 0, 1.2), hexagon(0.6 * farther, 0.6 * kSqrt3 * farther, 1.2),
       false},
      {"flat to flat at 60 degrees, closer", hexagon(0, 0, 1.2), hexagon(0.6 * closer, 0.6 * kSqrt3 * closer, 1.2),
       true},
      {"corner to corner", hexagon(0, 0, 1.2), hexagon(0, 2 * corner * farther, 1.2), false},
      {"corner to corner, closer", hexagon(0, 0, 1.2), hexagon(0, 2 * corner * closer, 1.2), true},
      {"sizes differ", hexagon(0, 0, 1.2), hexagon(0.9 * farther, 0, 0.6), false},
      {"sizes differ, closer", hexagon(0, 0, 1.2), hexagon(0.9 * closer, 0, 0.6), true},
      {"one within the other", hexagon(0, 0, 1.2), hexagon(0.1, 0.1, 0.2), true},
      {"discs", disc(0, 0, 1), disc(0.6 * farther, 0.8 * farther, 1), false},
      {"discs, closer", disc(0, 0, 1), disc(0.6 * closer, 0.8 * closer, 1), true},
      {"a disc at a flat", hexagon(0, 0, 1.2), disc(0.8 * farther, 0, 0.4), false},
      {"a disc at a flat, closer", hexagon(0, 0, 1.2), disc(0.8 * closer, 0, 0.4), true},
      {"a disc at a corner", disc(0, (corner + 0.2) * farther, 0.4), hexagon(0, 0, 1.2), false},
      {"a disc at a corner, closer", disc(0, (corner + 0.2) * closer, 0.4), hexagon(0, 0, 1.2), true},
      {"a disc within a hexagon", hexagon(0, 0, 1.2), disc(0, 0, 0.1), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each pair is tried in both orders, so the check also holds overlap to be symmetric.
    EXPECT_EQ(outlines_overlap(c.a, c.b), c.overlap);
    EXPECT_EQ(outlines_overlap(c.b, c.a), c.overlap);
  }
}

}  // namespace
}  // namespace raylume
