#include "analysis/pixel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "analysis/psf_measures.h"
#include "tests/test_support.h"

namespace raylume {
namespace {

using testing::row_ending_at;

const double kRoot3 = std::sqrt(3.0);

// The pixel that holds a point is the one whose centre is nearest. The
// hexagons' centres lie at i (sqrt(3)/2, 1/2) S + j (0, 1) S; a hexagon
// reaches S/2 along y and S/sqrt(3) along x.
TEST(PixelCentre, IsTheNearestCentreOfTheGrid) {
  constexpr double S = 0.05;
  struct Case {
    const char* name;
    PixelShape shape;
    PlanePoint point;
    PlanePoint centre;
  };
  const Case cases[] = {
      {"the axis", PixelShape::hexagon, {0, 0}, {0, 0}},
      {"inside, towards a corner", PixelShape::hexagon, {0.55 * S, 0}, {0, 0}},
      {"past the corner", PixelShape::hexagon, {0.6 * S, 0.01 * S}, {kRoot3 / 2 * S, S / 2}},
      {"inside, towards a flat", PixelShape::hexagon, {0, 0.49 * S}, {0, 0}},
      {"past the flat", PixelShape::hexagon, {0, 0.51 * S}, {0, S}},
      {"twelve columns out", PixelShape::hexagon, {0.508291, -1.07e-6}, {12 * kRoot3 / 2 * S, 0}},
      {"below and left",
       PixelShape::hexagon,
       {-3 * kRoot3 / 2 * S + 0.1 * S, -2.5 * S},
       {-3 * kRoot3 / 2 * S, -2.5 * S}},
      {"a square, inside", PixelShape::square, {0.49 * S, -0.49 * S}, {0, 0}},
      {"a square, next", PixelShape::square, {0.51 * S, -1.51 * S}, {S, -2 * S}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PixelGrid grid{c.shape, S};
    const auto centre = pixel_centre(grid, c.point);
    ASSERT_TRUE(centre);
    EXPECT_NEAR(centre->x_m, c.centre.x_m, 1e-15);
    EXPECT_NEAR(centre->y_m, c.centre.y_m, 1e-15);
    EXPECT_TRUE(pixel_holds(grid, *centre, c.point));
  }
  // 10^310 pixels from the axis: no double tells their centres apart.
  EXPECT_FALSE(pixel_centre({PixelShape::hexagon, 1e-300}, {1e10, 0}));
  EXPECT_FALSE(pixel_centre({PixelShape::square, 1e-300}, {0, -1e10}));
}

// The corners lie on the pixel's border, and the outline encloses the area
// of a hexagon of flat-to-flat size S, sqrt(3)/2 S^2, or of a square, S^2.
TEST(PixelCorners, OutlineThePixel) {
  constexpr double S = 0.05;
  const PlanePoint centre{0.3, -0.2};
  for (const auto& [shape, corners, area] : {std::tuple{PixelShape::hexagon, 6u, kRoot3 / 2 * S * S},
                                             std::tuple{PixelShape::square, 4u, S * S}}) {
    SCOPED_TRACE(pixel_shape_word(shape));
    const PixelGrid grid{shape, S};
    const std::vector<PlanePoint> outline = pixel_corners(grid, centre);
    ASSERT_EQ(outline.size(), corners);
    double twice_area = 0.0;
    for (std::size_t k = 0; k < outline.size(); ++k) {
      const PlanePoint& a = outline[k];
      const PlanePoint& b = outline[(k + 1) % outline.size()];
      twice_area += a.x_m * b.y_m - b.x_m * a.y_m;
      // Just inside and just outside the corner, along the line from the centre.
      const auto along = [&](double t) {
        return PlanePoint{centre.x_m + t * (a.x_m - centre.x_m), centre.y_m + t * (a.y_m - centre.y_m)};
      };
      EXPECT_TRUE(pixel_holds(grid, centre, along(0.999)));
      EXPECT_FALSE(pixel_holds(grid, centre, along(1.001)));
    }
    EXPECT_NEAR(twice_area / 2, area, 1e-15);  // counterclockwise: positive
  }
}

// Points evenly on a circle about a pixel's centre, wider than the pixel's
// flats and narrower than its corners: the pixel holds the arcs between the
// corners. A hexagon of apothem a holds the points of a circle of radius
// a / cos(15 deg) but for 30 degrees about each of its six corners: half of
// them; a square of half-side a those of radius a / cos(30 deg) but for 60
// degrees about each of its four corners: a third.
TEST(MeasurePixels, ShareOfARingInTheCentroidsPixel) {
  constexpr double S = 0.05;
  constexpr int kPoints = 1200;  // 0.3 degree apart, none on a border
  struct Case {
    const char* name;
    PixelShape shape;
    double ring_radius_m;
    double fraction;
  };
  const double a = S / 2;
  const Case cases[] = {
      {"hexagon", PixelShape::hexagon, a / std::cos(std::numbers::pi / 12), 0.5},
      {"square", PixelShape::square, a / std::cos(std::numbers::pi / 6), 1.0 / 3.0},
      {"hexagon, all inside its flats", PixelShape::hexagon, 0.99 * a, 1.0},
      {"square, all outside its corners", PixelShape::square, 1.01 * a * std::sqrt(2.0), 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PixelGrid grid{c.shape, S};
    // Away from the axis, about a centre of the grid.
    const PlanePoint centre = *pixel_centre(grid, {0.52, -0.11});
    PsfTally tally;
    for (int k = 0; k < kPoints; ++k) {
      const double phi = (k + 0.5) * 2 * std::numbers::pi / kPoints;
      tally_row(tally, row_ending_at(PathStatus::detected, centre.x_m + c.ring_radius_m * std::cos(phi),
                                     centre.y_m + c.ring_radius_m * std::sin(phi)));
    }
    const SpotStats spot = *measure_spot(tally, 0.8);
    const auto pixel = measure_pixels(tally, spot, grid);
    ASSERT_TRUE(pixel);
    EXPECT_NEAR(pixel->centre.x_m, centre.x_m, 1e-15);
    EXPECT_NEAR(pixel->centre.y_m, centre.y_m, 1e-15);
    EXPECT_EQ(pixel->fraction_in_pixel, c.fraction);
    EXPECT_NEAR(pixel->containment_diameter_pixels, 2 * c.ring_radius_m / S, 1e-12);
  }
}

}  // namespace
}  // namespace raylume
